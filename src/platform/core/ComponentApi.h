#pragma once
// What a component's code uses of the engine: its own type's registration, the objects of the
// active scene and lookups among them, time, random numbers, logging, routines and the
// settings store. The engine itself (systems, frames, content) is Engine.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Schema.h"
#include "platform/core/Template.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/log/Log.h"

namespace fm {

// Scene operations for game code (on the current engine's active scene).
Scene& ActiveScene();
SceneObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                         Transform* parent = nullptr);
SceneObject* Instantiate(const Template& t, Transform* parent = nullptr);
SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
void Destroy(SceneObject* object, float delay = 0);
void Destroy(Component* component, float delay = 0);
SceneObject* FindObject(std::string_view name);
void LoadScene(std::string name);
const std::string& ActiveSceneName();

// First component of type T on an active object of the active scene, in creation order.
template <class T>
T* FindFirst() {
  return ActiveScene().FirstOf<T>();
}
// Every component of type T in the active scene, in creation order (Scene::AllOf).
template <class T>
std::vector<T*> FindAll(FindOptions options = {}) {
  return ActiveScene().AllOf<T>(options);
}

class SettingsStore;

// The settings store of the current engine.
class Store {
 public:
  static int32_t GetInt(std::string_view key, int32_t defaultValue);
  static void SetInt(std::string_view key, int32_t value);
  static bool HasKey(std::string_view key);

  // The writes made while one lives land together or not at all (SettingsStore::Batch).
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    SettingsStore& store_;
  };
};

}  // namespace fm

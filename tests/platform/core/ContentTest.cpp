// Templates and scenes: what loads, and how bad content is reported.
#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/core/NamedLayer.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

// Has a field of each kind the cases below misuse: numbers, vector, colour, references, template
// and list. The defaults stand wherever content leaves a field out.
class Part : public Component {
 public:
  int Health = 10;
  float Speed = 1;
  Vec3 Aim{0, 0, 0};
  Color Tint;
  std::string Label;
  Ref<Transform> Muzzle;
  // Unlike a reference to an object, this one needs the named object to carry a Part. Naming a
  // child without one is an error, even though the child exists.
  Ref<Part> Partner;
  // Carries no Instantiated() rule, so a template may name itself here. Maker::Copy has the rule
  // and refuses the same thing.
  Template Spawn;
  std::vector<Ref<SceneObject>> Parts;
  static void Describe(Schema<Part>& s) {
    // The names given here are the ones content uses, in components and in scene overrides. Check
    // applies to the field just before it, so the two-entry rule belongs to Parts. Templates below
    // that leave Parts out still load, with an empty list.
    s.Field("Health", &Part::Health)
        .Field("Speed", &Part::Speed)
        .Field("Aim", &Part::Aim)
        .Field("Tint", &Part::Tint)
        .Field("Label", &Part::Label)
        .Field("Muzzle", &Part::Muzzle)
        .Field("Partner", &Part::Partner)
        .Field("Spawn", &Part::Spawn)
        .Field("Parts", &Part::Parts)
        .Check(AtLeastItems(2));
  }
};
FM_COMPONENT(Part);

// Has no fields and no Describe. It serves as the component that an object or template lacks.
class Marker : public Component {};
FM_COMPONENT(Marker);

// Makes copies of a template by itself, as a repeater or spawner does.
class Maker : public Component {
 public:
  // Marked Instantiated() in Describe: a template whose Maker names that same template would make
  // copies without end, so loading refuses it, also when the Maker sits on a child.
  Template Copy;
  int Copies = 1;
  int Made = 0;
  static void Describe(Schema<Maker>& s) {
    // Each Check follows the field it limits. Both ends of the range are allowed, so 50 copies
    // load and 51 is refused.
    s.Field("Copy", &Maker::Copy)
        .Check(Instantiated())
        .Field("Copies", &Maker::Copies)
        .Check(InRange(0, 50))
        .Method("Make", &Maker::Make);
  }
  // The int parameter is what IntegerArgumentsMustFitAnInt measures values against.
  void Make(int n) { Made += n; }
};
FM_COMPONENT(Maker);

using ContentTest = test::ContentDirTest;

// The number cases fail at different stages. 1e999999 does not fit a double, so the parser reports
// malformed JSON. 1e300 fits a double but not a float, so the field refuses it. -3000000000 fits
// 64 bits but not an int, and 1180591620717411303424, which is 2^70, fits neither; both must give
// the same range message.
TEST_F(ContentTest, BadContentNamesTheFileAndTheField) {
  struct Case {
    const char* what;
    const char* text;
    // Fragments that must all appear in the message, in any order. A path such as
    // `children[0].components[0] (Maker).Copy` leads from the root object to the field at fault.
    std::vector<std::string> mustMention;
  } cases[] = {
      {"malformed JSON",
       R"({"name": "X", "components": [)",
       {"templates/bad.json", "malformed JSON"}},
      {"unknown component type",
       R"({"components": [{"type": "Nope"}]})",
       {"templates/bad.json", "components[0].type", "Nope"}},
      {"unknown field",
       R"({"components": [{"type": "Part", "Helth": 3}]})",
       {"templates/bad.json", "components[0] (Part).Helth", "unknown field"}},
      {"wrong type",
       R"({"components": [{"type": "Part", "Health": "lots"}]})",
       {"templates/bad.json", "(Part).Health", "expected an integer"}},
      {"float for an int",
       R"({"components": [{"type": "Part", "Health": 2.5}]})",
       {"(Part).Health", "integer"}},
      {"integer beyond 64 bits",
       R"({"components": [{"type": "Part", "Health": 1180591620717411303424}]})",
       {"(Part).Health", "integer out of range", "from -2147483648 to 2147483647"}},
      {"integer beyond 32 bits",
       R"({"components": [{"type": "Part", "Health": -3000000000}]})",
       {"(Part).Health", "integer out of range", "from -2147483648 to 2147483647"}},
      {"number beyond a float",
       R"({"components": [{"type": "Part", "Speed": 1e300}]})",
       {"(Part).Speed", "out of range", "3.4e38"}},
      {"layer number out of range", R"({"layer": 40})", {"layer", "from 0 to 0"}},
      {"bad vector", R"({"components": [{"type": "Part", "Aim": [1, 2]}]})", {"(Part).Aim"}},
      {"bad colour", R"({"components": [{"type": "Part", "Tint": "#12"}]})", {"(Part).Tint"}},
      {"missing child",
       R"({"components": [{"type": "Part", "Muzzle": "Gun/Tip"}],
                            "children": [{"name": "Gun"}]})",
       {"templates/bad.json", "(Part).Muzzle", "Gun/Tip"}},
      {"reference without the component",
       R"({"components": [{"type": "Part", "Partner": "Gun"}], "children": [{"name": "Gun"}]})",
       {"(Part).Partner", "has no Part"}},
      {"missing child in a list",
       R"({"components": [{"type": "Part", "Parts": [".", "Nope"]}]})",
       {"(Part).Parts[1]", "Nope"}},
      {"list shorter than its rule",
       R"({"components": [{"type": "Part", "Parts": ["."]}]})",
       {"templates/bad.json", "(Part).Parts", "at least 2 entries, has 1"}},
      {"integer outside its rule's range",
       R"({"components": [{"type": "Maker", "Copies": 51}]})",
       {"templates/bad.json", "(Maker).Copies", "must be an integer from 0 to 50, got 51"}},
      {"template instantiating itself",
       R"({"components": [{"type": "Maker", "Copy": "bad"}]})",
       {"templates/bad.json", "(Maker).Copy", "instantiates 'bad'"}},
      {"template instantiating itself from a child",
       R"({"children": [{"components": [{"type": "Maker", "Copy": "bad"}]}]})",
       {"templates/bad.json", "children[0].components[0] (Maker).Copy", "instantiates 'bad'"}},
      {"rule checked after the type",
       R"({"components": [{"type": "Part", "Parts": 3}]})",
       {"(Part).Parts", "expected an array"}},
      {"template leaving the content dir",
       R"({"components": [{"type": "Part", "Spawn": "../../etc/passwd"}]})",
       {"(Part).Spawn", "not a valid template name"}},
      {"absolute template path",
       R"({"children": [{"template": "/etc/passwd"}]})",
       {"children[0].template", "not a valid"}},
      {"missing template",
       R"({"components": [{"type": "Part", "Spawn": "units/Ghost"}]})",
       {"(Part).Spawn", "templates/units/Ghost.json"}},
      {"template containing itself",
       R"({"children": [{"template": "bad"}]})",
       {"children[0].template", "contains itself"}},
      {"number too large",
       R"({"position": [1e999999, 0, 0]})",
       {"templates/bad.json", "malformed JSON"}},
      {"unknown object key", R"({"nmae": "X"})", {"templates/bad.json", "nmae"}},
      {"unknown layer", R"({"layer": "Lava"})", {"layer", "Lava"}},
      {"fields without a template", R"({"fields": {"Part.Health": 1}})", {"fields"}},
      {"deep nesting",
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
       {"templates/bad.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is written to the same name, which is why the cases about a template containing
    // or instantiating itself refer to `bad`.
    files.Write("templates/bad.json", c.text);
    // Comes after the write and before the load, so that the message belongs to this case's text.
    Use();
    std::string msg = ErrorOf([&] { engine.GetContent().GetTemplate("bad"); });
    for (const auto& m : c.mustMention) EXPECT_NE(msg.find(m), std::string::npos) << msg;
  }
}

TEST_F(ContentTest, BadOverridesInAScene) {
  // Part sits on the root and the child Gun has none. That separates two errors: `Gun/Part.Health`
  // finds the child but no Part, while `Barrel/Part.Health` fails at the child.
  files.Write("templates/unit.json", R"({"name": "Unit", "components": [{"type": "Part"}],
                                         "children": [{"name": "Gun"}]})");
  struct Case {
    // An override key is an optional child path, then Type.Field. `Health` alone names no type and
    // is refused.
    const char* fields;
    std::string mention;
  } cases[] = {
      {R"({"Part.Nope": 1})", "unknown field 'Nope'"},
      {R"({"Marker.X": 1})", "has no Marker"},
      {R"({"Gun/Part.Health": 1})", "has no Part"},
      {R"({"Barrel/Part.Health": 1})", "no child 'Barrel'"},
      {R"({"Health": 1})", "Type.Field"},
      {R"({"Part.Muzzle": "Unit/Nope"})", "Unit/Nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    files.Write("scenes/S.json",
                std::string(R"({"objects": [{"template": "unit", "fields": )") + c.fields + "}]}");
    Use();
    std::string msg = ErrorOf([&] { engine.LoadSceneNow("S"); });
    // The error must point at the scene's override and not at unit.json, which is correct by
    // itself.
    EXPECT_NE(msg.find("scenes/S.json: objects[0].fields"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.mention), std::string::npos) << msg;
  }
  // Nothing was lost: the failed load left the old scene running.
  EXPECT_EQ(ActiveSceneName(), "Test");
}

TEST_F(ContentTest, ScenesBuildTemplatesWithOverridesAndSceneWideReferences) {
  // Muzzle is a path from the object that holds the component, so `Gun/Tip` starts at the unit's
  // own child.
  files.Write("templates/units/unit.json", R"({
    "name": "Unit", "tag": "Soldier",
    "components": [{"type": "Part", "Health": 5, "Muzzle": "Gun/Tip", "Spawn": "units/unit"}],
    "children": [{"name": "Gun", "position": [0, 1, 0], "children": [{"name": "Tip"}]}]})");
  // Paths in scene overrides start at the scene's top-level objects instead. `Hero/Gun` uses the
  // name this scene gives the unit, not the template's `Unit`, and `Base` is a different object
  // altogether.
  files.Write("scenes/S.json", R"({
    "settings": {"fogColor": [0.1, 0.2, 0.3]},
    "objects": [
      {"name": "Base", "position": [0, 0, 10], "components": [{"type": "Marker"}]},
      {"template": "units/unit", "name": "Hero", "position": [1, 0, 0],
       "fields": {"Part.Health": 99, "Part.Parts": ["Base", "Hero/Gun"]},
       "children": [{"name": "Badge"}]},
      {"template": "units/unit", "name": "Other", "position": [-1, 0, 0]}
    ]})");
  Use();
  engine.LoadSceneNow("S");
  SceneObject* hero = FindObject("Hero");
  SceneObject* other = FindObject("Other");
  // Stops the test here if either object is missing, since both are dereferenced below.
  ASSERT_TRUE(hero && other);
  auto* hp = hero->GetComponent<Part>();
  EXPECT_EQ(hp->Health, 99);
  // The override belongs to Hero alone. Other keeps the template's 5, so the shared template was
  // not changed.
  EXPECT_EQ(other->GetComponent<Part>()->Health, 5);
  // Each copy's reference must lead to its own Tip. Pointing both at one Tip would pass for one
  // unit and fail for the other.
  EXPECT_EQ(hp->Muzzle.Get(), hero->GetTransform().Find("Gun/Tip"));
  EXPECT_EQ(other->GetComponent<Part>()->Muzzle.Get(), other->GetTransform().Find("Gun/Tip"));
  // Fatal on purpose: the next lines index both entries.
  ASSERT_EQ(hp->Parts.size(), 2u);
  EXPECT_EQ(hp->Parts[0].Get(), FindObject("Base"));
  // Parts refers to objects and Find returns a transform, hence the step to its owner.
  EXPECT_EQ(hp->Parts[1].Get(), &hero->GetTransform().Find("Gun")->Owner());
  // Children listed in the scene are added to the template's; Gun is still found above.
  EXPECT_NE(hero->GetTransform().Find("Badge"), nullptr);
  EXPECT_EQ(hero->Tag(), "Soldier");
  // A template may name itself in a field (a spawner of its own kind).
  EXPECT_EQ(hp->Spawn.Name(), "units/unit");
  EXPECT_TRUE(hp->Spawn.Has<Part>());
  EXPECT_FALSE(hp->Spawn.Has<Marker>());
  EXPECT_FLOAT_EQ(engine.GetScene().Settings().fogColor.b, 0.3f);
  // Instantiating the field's template makes a full copy.
  SceneObject* copy = Instantiate(hp->Spawn, Vec3(0, 0, 5), kIdentity);
  // The copy's root is at height 0 and Gun is 1 above it, so 1 shows that the child and its
  // position were copied.
  EXPECT_FLOAT_EQ(copy->GetTransform().Find("Gun")->Position().y, 1.0f);
}

TEST_F(ContentTest, ContentNamesCannotLeaveTheContentDir) {
  // Some of these would stay inside the directory, such as `a//b` and `./a`. They are refused as
  // well: empty and `.` parts are not allowed, nor are backslashes or an empty name.
  for (const char* bad : {"../x", "/etc/passwd", "a/../../b", "a\\b", "", "a//b", "./a", "a/./b"})
    EXPECT_FALSE(IsSafeContentName(bad)) << bad;
  // A dot within a part is fine, as in `a.b`; only a part that is just dots is refused above.
  for (const char* good : {"units/Tank", "Frontmarch_B", "fx/flash-1", "a.b"})
    EXPECT_TRUE(IsSafeContentName(good)) << good;
  // A symbolic link out of the content dir is refused too.
  std::filesystem::create_directory_symlink("/etc", files.Root() / "templates" / "outside");
  // As text this name is valid, so the name check lets it through and the refusal has to come from
  // following the link.
  std::string msg = ErrorOf([&] { engine.GetContent().GetTemplate("outside/passwd"); });
  EXPECT_NE(msg.find("leaves the content directory"), std::string::npos) << msg;
}

TEST_F(ContentTest, IntegerArgumentsMustFitAnInt) {
  const MethodInfo* make = Registry::Find("Maker")->FindMethod("Make");
  ASSERT_NE(make, nullptr);
  // An empty string means that the arguments are accepted.
  EXPECT_EQ(make->CheckArgs({Value(7)}), "");
  // The smallest int, so the lower bound itself is allowed.
  EXPECT_EQ(make->CheckArgs({Value(int64_t{-2147483648})}), "");
  // One value far above the range and one just below it. Cut down to 32 bits, 2^40 would become 0,
  // so it has to be refused instead of converted.
  for (int64_t bad : {int64_t{1} << 40, int64_t{-2147483649}}) {
    std::string msg = make->CheckArgs({Value(bad)});
    EXPECT_NE(msg.find("from -2147483648 to 2147483647"), std::string::npos) << msg;
  }
}

TEST_F(ContentTest, LayersComeFromPhysicsJson) {
  // A layer's number is its position in this list: Default 0, Bullet 1, Rock 2.
  files.Write("physics.json", R"({"layers": ["Default", "Bullet", "Rock"]})");
  files.Write("templates/b.json", R"({"layer": "Rock"})");
  Use();
  EXPECT_EQ(engine.GetContent().LayerIndex("Bullet"), 1);
  SceneObject* o = Instantiate(engine.GetContent().GetTemplate("b"));
  EXPECT_EQ(o->Layer(), 2);
  files.Write("physics.json", R"({"layers": ["Default", "Default"]})");
  // A repeated name would stand for two numbers. The table is read while the root is being set, so
  // the error is thrown from SetRoot itself.
  EXPECT_THROW(engine.GetContent().SetRoot(files.Root()), ContentError);
}

// A layer named in code is looked up once per table: reading another table renumbers it.
TEST_F(ContentTest, ALayerNamedInCodeFollowsTheTableReadLast) {
  // Both are made before physics.json is written, so creating a NamedLayer cannot depend on a
  // table.
  const NamedLayer rock("Rock");
  const NamedLayer missing("Smoke");
  files.Write("physics.json", R"({"layers": ["Default", "Bullet", "Rock"]})");
  Use();
  Content& content = engine.GetContent();
  EXPECT_EQ(content.LayerOf(rock), 2);
  // Asked twice so that the repeated lookup is tested as well as the first; both must agree.
  EXPECT_EQ(content.LayerOf(rock), 2);
  files.Write("physics.json", R"({"layers": ["Default", "Rock"]})");
  Use();
  // Rock has moved from 2 to 1. A number kept from the first table would lie past the end of this
  // two-layer one.
  EXPECT_EQ(content.LayerOf(rock), 1);
  // Missing: -1, and one error per table naming the file and the layer.
  EXPECT_EQ(content.LayerOf(missing), -1);
  // The second lookup must repeat the answer without logging again, which the count below
  // confirms.
  EXPECT_EQ(content.LayerOf(missing), -1);
  EXPECT_EQ(log.Count(LogLevel::Error, {"physics.json", "Smoke"}), 1);
}

}  // namespace
}  // namespace fm

/*
 * Converts a session's starting state to the first step of a script and back, and copies store
 * values into and out of it. ToStep writes the keys that FromStep reads, and FromStep throws at
 * the first value it cannot accept, so a caller gets a whole header or none. KeepStores fills
 * Store from existing stores and has to run before ToStep for their values to reach the step.
 * MemoryStores goes the other way and builds new stores from a header that was read.
 */
#include "platform/script/SessionHeader.h"

#include "platform/core/Decimal.h"
#include "platform/core/Schema.h"
#include "platform/store/SettingsStore.h"

namespace fm {

namespace {

// Being noreturn lets callers use a value right after its check, as Required does with its
// iterator.
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw ContentError(where + ": session: " + what);
}

// The reference points into the step's own object, so it is good only while that step lives.
const Value& Required(const Value::Object& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end()) Bad(where, std::string("lacks \"") + key + "\"");
  return it->second;
}

// The range is tested before the cast to int, since a wide value could otherwise wrap into range:
// 4294967356 cut to 32 bits is 60, a valid frame rate.
int WholeIn(const Value& v, int min, int max, const std::string& what, const std::string& where) {
  if (!v.IsInt() || v.AsInt() < min || v.AsInt() > max)
    Bad(where, what + " must be a whole number from " + std::to_string(min) + " to " +
                   std::to_string(max));
  return static_cast<int>(v.AsInt());
}

}  // namespace

Value SessionHeader::ToStep() const {
  Value::Object store;
  for (const auto& [table, values] : Store) {
    Value::Object t;
    for (const auto& [k, v] : values) t[k] = Value(v);
    store[table] = std::move(t);
  }
  Value::Object s{
      {"seed", std::to_string(Seed)},        {"scene", Scene},       {"fps", Fps},
      {"size", Value::Array{Width, Height}}, {"scripted", Scripted}, {"store", std::move(store)}};
  // An unset Samples leaves the key out, while an empty string is still written, so the two stay
  // distinct when read back.
  if (Samples) s["samples"] = *Samples;
  return Value::Object{{"session", std::move(s)}};
}

// The step must be an object that has "session", because the result of Find is dereferenced
// untested; Of checks both before it calls this.
SessionHeader SessionHeader::FromStep(const Value& step, const std::string& where) {
  for (const auto& [k, v] : step.AsObject())
    if (k != "session") throw ContentError(where + ": unexpected key \"" + k + "\"");
  const Value& body = *step.Find("session");
  if (!body.IsObject()) Bad(where, "takes an object (seed, scene, fps, size, scripted, store)");
  const auto& o = body.AsObject();
  // Unknown keys are refused so that a misspelled "samples", which is optional, gives an error
  // instead of passing as absent.
  for (const auto& [k, v] : o)
    if (k != "seed" && k != "scene" && k != "samples" && k != "fps" && k != "size" &&
        k != "scripted" && k != "store")
      Bad(where, "unexpected key \"" + k + "\"");
  SessionHeader h;

  const Value& seed = Required(o, "seed", where);
  // A seed given as a JSON number ends in the same error as bad digits, because only strings are
  // parsed.
  auto digits = seed.IsString() ? ParseDecimal(seed.AsString(), 0, UINT64_MAX) : std::nullopt;
  if (!digits)
    Bad(where, "\"seed\" takes a string of decimal digits from \"0\" to \"" +
                   std::to_string(UINT64_MAX) + "\"");
  h.Seed = *digits;

  const Value& scene = Required(o, "scene", where);
  if (!scene.IsString() || scene.AsString().empty()) Bad(where, "\"scene\" takes a scene name");
  h.Scene = scene.AsString();

  if (auto it = o.find("samples"); it != o.end()) {
    if (!it->second.IsString()) Bad(where, "\"samples\" takes a string such as \"design,bonus\"");
    h.Samples = it->second.AsString();
  }

  h.Fps = WholeIn(Required(o, "fps", where), 1, 1000, "\"fps\"", where);

  const Value& size = Required(o, "size", where);
  // Exactly two elements are required, which makes the indexing below valid.
  if (!size.IsArray() || size.AsArray().size() != 2)
    Bad(where, "\"size\" takes [width, height] in pixels");
  h.Width = WholeIn(size.AsArray()[0], 64, 8192, "the width in \"size\"", where);
  h.Height = WholeIn(size.AsArray()[1], 64, 8192, "the height in \"size\"", where);

  const Value& scripted = Required(o, "scripted", where);
  if (!scripted.IsBool()) Bad(where, "\"scripted\" takes true or false");
  h.Scripted = scripted.AsBool();

  const Value& store = Required(o, "store", where);
  if (!store.IsObject()) Bad(where, "\"store\" takes {\"TABLE\": {\"KEY\": integer}}");
  for (const auto& [table, values] : store.AsObject()) {
    if (!values.IsObject()) Bad(where, "store table \"" + table + "\" takes {\"KEY\": integer}");
    // The entry is made even when the table has no values, so an empty table survives the round
    // trip and MemoryStores still checks its name.
    Table& t = h.Store[table];
    for (const auto& [k, v] : values.AsObject()) {
      if (!v.IsInt() || v.AsInt() < INT32_MIN || v.AsInt() > INT32_MAX)
        Bad(where, "store value \"" + table + "\".\"" + k + "\" must be a 32-bit integer");
      t[k] = static_cast<int32_t>(v.AsInt());
    }
  }
  return h;
}

// A script that does not start with a session gives nullopt, but one that starts with a malformed
// session throws, so a broken header is not mistaken for a plain script.
std::optional<SessionHeader> SessionHeader::Of(const Value& script, const std::string& file) {
  if (!script.IsArray() || script.AsArray().empty()) return std::nullopt;
  const Value& first = script.AsArray()[0];
  if (!first.IsObject() || !first.Find("session")) return std::nullopt;
  return FromStep(first, file + ": step 1");
}

void SessionHeader::KeepStores(std::span<const std::string_view> tables,
                               std::span<const std::unique_ptr<SettingsStore>> stores) {
  for (std::size_t i = 0; i < tables.size() && i < stores.size(); ++i) {
    Table& t = Store[std::string(tables[i])];
    // Drops keys left from an earlier call, so the table matches the store as it is now; header
    // tables not named in the list are left alone.
    t.clear();
    for (auto& [k, v] : stores[i]->Entries()) t[k] = v;
  }
}

std::vector<std::unique_ptr<SettingsStore>> SessionHeader::MemoryStores(
    std::span<const std::string_view> tables, const std::string& where) const {
  // Every table name is checked before the first store is made. The names are gathered along the
  // way for the message: tables "a" and "b" are listed as "a, b".
  for (const auto& [name, values] : Store) {
    bool known = false;
    std::string names;
    for (std::string_view t : tables) {
      known = known || t == name;
      names += (names.empty() ? "" : ", ") + std::string(t);
    }
    if (!known) Bad(where, "the store has no table \"" + name + "\" (it keeps " + names + ")");
  }
  std::vector<std::unique_ptr<SettingsStore>> out;
  // Follows the order of tables, not the map's, so out[i] belongs to tables[i], the same pairing
  // KeepStores expects.
  for (std::string_view t : tables) {
    auto store = MakeMemoryStore();
    if (auto it = Store.find(std::string(t)); it != Store.end())
      for (const auto& [k, v] : it->second) store->SetInt(k, v);
    out.push_back(std::move(store));
  }
  return out;
}

}  // namespace fm

/*
 * Builds a briefing card that describes each target in two or three facts chosen to tell it apart
 * from the other people in the scene. When the card is enabled, ReadIntel turns spawn points,
 * bodies and police officers into trait records, and ChooseIntel picks the facts. Fill writes them
 * into the card's slots and makes portrait cameras; Layout and AimPortraits follow and then repeat
 * every frame. Slots, cameras and the report's targets share one index, so their order must not
 * change between those steps.
 */
#include "game/ingame_ui/intel_card.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "engine/render/render_components.h"
#include "game/characters/ai_creator.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/state/game_manager.h"

namespace vantage::game {

namespace {

// A stop shorter than this is not something a player would notice and wait for.
constexpr float kNoticeableWaitSeconds = 3.0f;
// Within this many degrees of the vantage point's heading a person counts as ahead.
constexpr float kAheadHalfAngleDegrees = 12.0f;
// Motion and place are candidates for everyone, so the minimum of two can be met; a third fact has
// to rule someone out or describe clothing.
constexpr int kMaxFacts = 3;
constexpr int kMinFacts = 2;

// Card layout, in canvas units.
constexpr float kCardWidth = 470;
constexpr float kCardHeaderHeight = 48;
constexpr float kEntryHeight = 124;
constexpr float kCardPadding = 14;
constexpr float kLayoutGap = 20;
constexpr float kScreenMargin = 16;
constexpr float kPortraitInsetPixels = 3;  // the frame's border stays visible round the picture

// Places a player can name from the vantage point, the most distinctive first; a person
// "starts by" the first kind that has one within its reach.
struct LandmarkKind {
  // Matched against the start of an entity's name; nothing but digits may follow it.
  std::string_view name_prefix;
  std::string_view phrase;
  // Measured along the ground from the person's start to the prop's position, ignoring height.
  float reach_metres;
};
constexpr LandmarkKind kLandmarks[] = {
    {"Fountain", "the fountain", 9},      {"StationHall", "the station hall", 20},
    {"Kiosk", "a kiosk", 6},              {"Stall", "the market stalls", 7},
    {"BusStop", "a bus stop", 6},         {"Bridge", "the bridge", 9},
    {"Canal", "the canal", 8},            {"Crossing", "a crossing", 6},
    {"Bench", "a bench", 3},
};

const char* SideText(IntelSide s) {
  switch (s) {
    case IntelSide::Left: return "on your left";
    case IntelSide::Right: return "on your right";
    case IntelSide::Ahead: return "straight ahead";
  }
  return "";
}

const char* MotionKey(IntelMotion m) {
  switch (m) {
    case IntelMotion::Sits: return "sits";
    case IntelMotion::Stands: return "stands";
    case IntelMotion::Walks: return "walks";
    case IntelMotion::Runs: return "runs";
  }
  return "";
}

// Waits said the way a person would guess them: to the nearest five seconds.
int RoundedWait(float seconds) { return std::max(5, static_cast<int>(std::lround(seconds / 5.0f)) * 5); }

// The keys must match those CandidateFacts writes, because an unknown key reads as "does not have
// it" and would seem to rule everybody out. A suitcase counts whether it is carried from the start
// or toggled along the route, so one fact covers both.
bool HasAccessory(const IntelTraits& t, std::string_view key) {
  if (key == "suitcase") return t.suitcase || t.suitcase_toggles;
  if (key == "phone") return t.phone;
  if (key == "headphone") return t.headphone;
  if (key == "hat") return t.hat;
  if (key == "bag") return t.bag;
  if (key == "gun") return t.gun;
  if (key == "bomb") return t.bomb;
  return false;
}

// "a red", "an orange".
std::string WithArticle(const std::string& colour) {
  const bool vowel = !colour.empty() && std::string_view("aeiou").find(colour[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + colour;
}

// People who sit or stand do not count as waiting, since staying put is already their motion. A
// mover's longest stop of 2.9 seconds is ignored, one of 3 seconds is told.
bool Waits(const IntelTraits& t) {
  const bool moving = t.motion == IntelMotion::Walks || t.motion == IntelMotion::Runs;
  return moving && t.longest_wait >= kNoticeableWaitSeconds;
}

// Facts are compared by key, not by sentence: two walkers who stop for 5 and 20 seconds both give
// "walks|waits", so the length of a stop is shown to the player but never used to tell people
// apart.
std::string MotionFactKey(const IntelTraits& t) { return std::string(MotionKey(t.motion)) + (Waits(t) ? "|waits" : ""); }

// Includes the skirt or trousers choice, so a blue skirt and blue trousers under the same top do
// not match.
std::string ClothingKey(const IntelTraits& t) { return t.top + "|" + t.legs + (t.skirt ? "|skirt" : "|trousers"); }

const MeshRenderer* MeshOf(const Entity& body, std::string_view part) {
  const Entity* e = body.FindDescendant(part);
  return e ? e->Get<MeshRenderer>() : nullptr;
}

// The colour of shape `index` of a body part's mesh; false when the part has no such shape.
bool PartColour(const Entity& body, std::string_view part, std::size_t index, Color* out) {
  const MeshRenderer* m = MeshOf(body, part);
  if (!m) return false;
  // A renderer without a parts list has one shape, index 0, whose colour is held on the renderer
  // itself.
  if (m->parts.empty()) {
    if (index != 0) return false;
    *out = m->color;
    return true;
  }
  if (index >= m->parts.size()) return false;
  *out = m->parts[index].color;
  return true;
}

// Body facts read from the meshes of the body actually drawn: torso, hips, shins and the
// hair shape of the head (the second shape of every head the templates make).
void ReadBody(const Entity& body, IntelTraits* t) {
  // Marks the clothing and hair fields as usable; until then FactFits treats this person's looks
  // as unknown rather than different.
  t->body_known = true;
  t->body = body.name();
  t->body_entity = body.handle();
  // Tests for a name prefix. A name with neither prefix leaves the figure alone, and a clothing
  // fact without a figure starts with "Dressed" instead.
  if (body.name().rfind("Woman", 0) == 0) t->figure = "woman";
  else if (body.name().rfind("Man", 0) == 0) t->figure = "man";
  Color c;
  if (PartColour(body, "Spine", 0, &c)) t->top = ColourName(c);
  Color hips, shin;
  if (PartColour(body, "Hips", 0, &hips)) {
    t->legs = ColourName(hips);
    // Bare shins under the hips' colour: a skirt rather than trousers.
    if (PartColour(body, "LeftShin", 0, &shin)) t->skirt = !(shin == hips);
  }
  if (PartColour(body, "Head", 1, &c)) t->hair = ColourName(c);
}

// Reduces a route to one motion and one longest wait. A step moves when it has a point to reach
// and a walk or run animation; any other step is a wait. Walk, idle 4, run, idle 8 becomes "runs"
// with a longest wait of 8.
void ReadRoute(const AICreator& sp, IntelTraits* t) {
  bool walks = false, runs = false;
  float longest = 0;
  for (const AIPointProperties& step : sp._AiMovementProperties) {
    const bool moves = step._pointToReach && (step.mAnimState == eANIMATIONSTATE::Walk ||
                                              step.mAnimState == eANIMATIONSTATE::Run);
    if (moves) {
      runs |= step.mAnimState == eANIMATIONSTATE::Run;
      walks |= step.mAnimState == eANIMATIONSTATE::Walk;
    } else {
      longest = std::max(longest, step._fIdleTime);
    }
    t->suitcase_toggles |= step.isSuitcaseToggle;
  }
  // Sitting overrides the route, and one running step outweighs any number of walking ones.
  if (sp._Wearbles.Sit) t->motion = IntelMotion::Sits;
  else if (runs) t->motion = IntelMotion::Runs;
  else if (walks) t->motion = IntelMotion::Walks;
  else t->motion = IntelMotion::Stands;
  // Idle times of someone who sits or stands are dropped, so they are not told as stops on the
  // way.
  if (t->motion == IntelMotion::Walks || t->motion == IntelMotion::Runs) t->longest_wait = longest;
}

struct Landmark {
  const LandmarkKind* kind;
  Vec3 position;
};

// Collects the active props whose name fits a landmark kind. Each entity is recorded once, under
// the first kind that matches.
std::vector<Landmark> FindLandmarks(Engine& engine) {
  std::vector<Landmark> found;
  engine.ForEachEntity(
      [&](Entity& e) {
        for (const LandmarkKind& k : kLandmarks) {
          if (e.name().rfind(k.name_prefix, 0) != 0) continue;
          // "Stall01" but not "StallRoof": the prefix names the whole prop.
          const std::string_view rest = std::string_view(e.name()).substr(k.name_prefix.size());
          if (!rest.empty() && !std::all_of(rest.begin(), rest.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            continue;
          // Points into the constant table, which outlives the result; PlacePerson relies on this
          // address to compare kinds.
          found.push_back({&k, e.position()});
          break;
        }
      },
      /*include_inactive=*/false);
  return found;
}

// Needs t->start to be set. Fills in the landmark and the side as seen from the vantage point;
// without a vantage point the side keeps the value it had.
void PlacePerson(const std::vector<Landmark>& landmarks, const Entity* vantage, IntelTraits* t) {
  for (const LandmarkKind& k : kLandmarks) {
    // Table order beats distance: a fountain 8 metres away is named even when a bench stands 1
    // metre away.
    const bool near = std::any_of(landmarks.begin(), landmarks.end(), [&](const Landmark& l) {
      const Vec3 d = l.position - t->start;
      return l.kind == &k && std::sqrt(d.x * d.x + d.z * d.z) <= k.reach_metres;
    });
    if (near) {
      t->landmark = std::string(k.phrase);
      break;
    }
  }
  if (!vantage) return;
  Vec3 forward = vantage->forward();
  forward.y = 0;
  // A view straight up or down has no heading on the ground, and normalising a vector of near zero
  // length would give unusable numbers.
  if (glm::length(forward) < 1e-4f) forward = Vec3(0, 0, 1);
  forward = glm::normalize(forward);
  const Vec3 right(forward.z, 0, -forward.x);  // left-handed, y up
  const Vec3 d = t->start - vantage->position();
  // Signed angle from the heading, positive to the right. Looking along +z from the origin, a
  // start at (2, 0, 8) lies about 14 degrees to the right, while (1, 0, 8) at about 7 degrees is
  // "ahead". People behind the viewer also come out as left or right.
  const float angle = std::atan2(glm::dot(d, right), glm::dot(d, forward)) * kRadToDeg;
  t->side = angle < -kAheadHalfAngleDegrees ? IntelSide::Left
            : angle > kAheadHalfAngleDegrees ? IntelSide::Right
                                             : IntelSide::Ahead;
}

nlohmann::json TraitsJson(const IntelTraits& t) {
  nlohmann::json j{{"who", t.who},
                   {"target", t.target},
                   {"spawned", t.body_known},
                   {"motion", MotionKey(t.motion)},
                   {"place", t.landmark.empty() ? std::string(SideText(t.side))
                                                : t.landmark + ", " + SideText(t.side)}};
  // Looks are written out for people with a body only, so their absence differs from an empty
  // colour.
  if (t.body_known) {
    j["body"] = t.body;
    j["top"] = t.top;
    j["legs"] = t.legs;
    j["hair"] = t.hair;
  }
  return j;
}

}  // namespace

const char* IntelFactKindName(IntelFactKind kind) {
  switch (kind) {
    case IntelFactKind::Accessory: return "accessory";
    case IntelFactKind::Motion: return "motion";
    case IntelFactKind::Place: return "place";
    case IntelFactKind::Clothing: return "clothing";
    case IntelFactKind::Hair: return "hair";
  }
  return "";
}

// Names a colour from its hue in degrees, saturation and brightness. The tests run in order: very
// dark, then greyish, then hue, because hue says little about a colour that is nearly black or
// grey. (0.9, 0.5, 0.1) and (0.5, 0.3, 0.1) both have hue 30, but the first is bright enough for
// "orange" and the second is "brown".
std::string ColourName(const Color& c) {
  const float mx = std::max({c.r, c.g, c.b});
  const float mn = std::min({c.r, c.g, c.b});
  const float v = mx;
  // Pure black has no brightness to divide by, so its saturation is taken as 0.
  const float s = mx > 0 ? (mx - mn) / mx : 0;
  float h = 0;
  if (mx > mn) {
    if (mx == c.r) h = 60 * std::fmod((c.g - c.b) / (mx - mn), 6.0f);
    else if (mx == c.g) h = 60 * ((c.b - c.r) / (mx - mn) + 2);
    else h = 60 * ((c.r - c.g) / (mx - mn) + 4);
    // Red with more blue than green gives a negative hue: (0.8, 0.2, 0.5) yields -30, which wraps
    // to 330 and reads as pink.
    if (h < 0) h += 360;
  }
  if (v < 0.17f) return "black";
  // Dark colours need more saturation before they earn a hue name: at brightness 0.3 a saturation
  // of 0.25 is still grey, at 0.5 it is not.
  if (s < 0.16f || (s < 0.3f && v < 0.32f)) {
    if (v > 0.85f) return "white";
    if (v > 0.62f) return "light grey";
    if (v > 0.3f) return "grey";
    return "dark grey";
  }
  if (h < 14 || h >= 340) return v < 0.45f ? "dark red" : "red";
  if (h < 45) {
    // Within the orange hues, pale and fairly bright is beige, while dull or darker shades are
    // brown.
    if (v < 0.62f || s < 0.45f) return s < 0.45f && v > 0.6f ? "beige" : "brown";
    return "orange";
  }
  if (h < 70) return v < 0.55f ? "olive" : "yellow";
  if (h < 165) return "green";
  if (h < 200) return "teal";
  if (h < 255) return v < 0.35f ? "navy" : "blue";
  if (h < 290) return "purple";
  return "pink";
}

// Lists everything that could be said about a person, in order of preference: ChooseIntel settles
// ties in favour of the earlier entry. Each fact pairs a key for comparison with the sentence the
// player reads.
std::vector<IntelFact> CandidateFacts(const IntelTraits& t) {
  std::vector<IntelFact> facts;
  const auto accessory = [&](const char* key, std::string text) {
    facts.push_back({IntelFactKind::Accessory, key, std::move(text)});
  };
  // The three wordings share one key, so they count as the same fact when compared with other
  // people.
  if (t.suitcase && t.suitcase_toggles) accessory("suitcase", "Carries a suitcase and sets it down at a stop.");
  else if (t.suitcase) accessory("suitcase", "Carries a suitcase.");
  else if (t.suitcase_toggles) accessory("suitcase", "Takes up a suitcase at a stop.");
  if (t.phone) accessory("phone", "Talks on a phone.");
  if (t.headphone) accessory("headphone", "Wears headphones.");
  if (t.hat) accessory("hat", "Wears a hat.");
  if (t.bag) accessory("bag", "Carries a backpack.");
  if (t.gun) accessory("gun", "Carries a gun.");
  if (t.bomb) accessory("bomb", "Wears an explosive vest.");

  const bool waits = Waits(t);
  std::string motion;
  switch (t.motion) {
    case IntelMotion::Sits: motion = "Sits and stays put."; break;
    case IntelMotion::Stands: motion = "Stands in one place."; break;
    case IntelMotion::Walks:
      // RoundedWait goes to the nearest five seconds: 12 is told as about 10, and 13 as about 15.
      motion = waits ? "Walks, and stops for about " + std::to_string(RoundedWait(t.longest_wait)) + " seconds."
                     : "Keeps walking.";
      break;
    case IntelMotion::Runs:
      motion = waits ? "Runs, and stops for about " + std::to_string(RoundedWait(t.longest_wait)) + " seconds."
                     : "Runs without stopping.";
      break;
  }
  facts.push_back({IntelFactKind::Motion, MotionFactKey(t), motion});

  facts.push_back({IntelFactKind::Place, t.landmark + "|" + SideText(t.side),
                   t.landmark.empty() ? "Starts " + std::string(SideText(t.side)) + "."
                                      : "Starts by " + t.landmark + ", " + SideText(t.side) + "."});

  // Both colours are needed, as the sentence names top and legs together.
  if (t.body_known && !t.top.empty() && !t.legs.empty()) {
    const std::string who = t.figure.empty() ? "Dressed" : "A " + t.figure;
    facts.push_back({IntelFactKind::Clothing, ClothingKey(t),
                     who + " in " + WithArticle(t.top) + " top and " +
                         (t.skirt ? WithArticle(t.legs) + " skirt." : t.legs + " trousers.")});
  }
  // A hat hides the hair.
  if (t.body_known && !t.hat && !t.hair.empty())
    facts.push_back({IntelFactKind::Hair, t.hair, "Has " + t.hair + " hair."});
  return facts;
}

// Tells whether a fact could also describe someone else. Keys must be built exactly as in
// CandidateFacts, or a true match would be missed and the target would look more distinctive than
// it is.
bool FactFits(const IntelFact& fact, const IntelTraits& other) {
  switch (fact.kind) {
    case IntelFactKind::Accessory: return HasAccessory(other, fact.key);
    case IntelFactKind::Motion: return fact.key == MotionFactKey(other);
    case IntelFactKind::Place: return fact.key == other.landmark + "|" + SideText(other.side);
    case IntelFactKind::Clothing: {
      // Someone without a known body might be wearing the same, so looks cannot rule them out.
      if (!other.body_known) return true;
      return fact.key == ClothingKey(other);
    }
    case IntelFactKind::Hair:
      if (!other.body_known) return true;
      // A hat hides the other person's hair too, so a target with visible hair is told apart from
      // anyone wearing one.
      return !other.hat && fact.key == other.hair;
  }
  return true;
}

// Picks facts greedily, counting each round against the people who still fit. If a phone leaves 6
// of 10 others and a place leaves 2, the place is taken first, and the phone is then judged on
// those 2 alone. Whoever fits all chosen facts at the end is named as a lookalike.
IntelEntry ChooseIntel(const IntelTraits& target, const std::vector<IntelTraits>& others) {
  IntelEntry entry;
  entry.target = target;
  std::vector<IntelFact> candidates = CandidateFacts(target);
  std::vector<const IntelTraits*> fitting;
  for (const IntelTraits& o : others)
    if (!o.target) fitting.push_back(&o);

  while (static_cast<int>(entry.facts.size()) < kMaxFacts && !candidates.empty()) {
    // Nobody is left to rule out, but a lone fact is still joined by a second one.
    if (fitting.empty() && static_cast<int>(entry.facts.size()) >= kMinFacts) break;
    // The fact that leaves the fewest others fitting; ties go to the earlier, more
    // telling kind.
    std::size_t best = 0;
    // One more than any possible count, so the first candidate is accepted even when it rules
    // nobody out.
    std::size_t best_left = fitting.size() + 1;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::size_t left = static_cast<std::size_t>(
          std::count_if(fitting.begin(), fitting.end(), [&](const IntelTraits* o) { return FactFits(candidates[i], *o); }));
      if (left < best_left) {
        best = i;
        best_left = left;
      }
    }
    // A third fact that rules no one out only lengthens the card.
    if (static_cast<int>(entry.facts.size()) >= kMinFacts && best_left == fitting.size()) break;
    // Copied before the erase, which shifts the remaining candidates and would leave a reference
    // pointing at another fact.
    const IntelFact chosen = candidates[best];
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    std::erase_if(fitting, [&](const IntelTraits* o) { return !FactFits(chosen, *o); });
    entry.facts.push_back(chosen);
  }
  // A player scanning the street looks for clothes first: say what the body drawn wears
  // whenever there is room, even when the other facts already suffice.
  const bool says_looks = std::any_of(entry.facts.begin(), entry.facts.end(), [](const IntelFact& f) {
    return f.kind == IntelFactKind::Clothing || f.kind == IntelFactKind::Hair;
  });
  if (!says_looks && static_cast<int>(entry.facts.size()) < kMaxFacts) {
    const auto clothing = std::find_if(candidates.begin(), candidates.end(),
                                       [](const IntelFact& f) { return f.kind == IntelFactKind::Clothing; });
    if (clothing != candidates.end()) {
      // The extra fact narrows the list as well, so the lookalikes match what the card finally
      // says.
      std::erase_if(fitting, [&](const IntelTraits* o) { return !FactFits(*clothing, *o); });
      entry.facts.push_back(*clothing);
    }
  }
  // Read in a steady order: what it carries, how it moves, where, what it looks like.
  std::stable_sort(entry.facts.begin(), entry.facts.end(),
                   [](const IntelFact& a, const IntelFact& b) { return a.kind < b.kind; });
  // Names are copied out, so the entry does not depend on the list of others afterwards.
  for (const IntelTraits* o : fitting) entry.lookalikes.push_back(o->who);
  return entry;
}

// Gathers every spawn point and officer before choosing any facts, because a target can be
// compared properly only against the complete list of others.
IntelReport ReadIntel(Engine& engine) {
  IntelReport report;
  const std::vector<Landmark> landmarks = FindLandmarks(engine);
  const Entity* vantage = LevelData::Instance ? LevelData::Instance->_playerPoint.get() : nullptr;

  // Links spawn points to the bodies made from them. A spawn point without an entry is still
  // reported, from its route and wearables alone.
  std::map<const AICreator*, const AIHandler*> body_of;
  for (const AIHandler* h : engine.FindComponents<AIHandler>())
    if (h->creator()) body_of[h->creator()] = h;

  std::vector<IntelTraits> targets;
  for (const AICreator* sp : engine.FindComponents<AICreator>()) {
    IntelTraits t;
    t.who = sp->entity().name();
    t.target = sp->isTarget;
    const Wearables& w = sp->_Wearbles;
    t.suitcase = w.Suitcase;
    t.phone = w.Phone;
    t.headphone = w.Headphone;
    t.hat = w.Hat;
    t.bag = w.Bag;
    t.gun = w.Gun;
    t.bomb = w.SuicideBomb;
    ReadRoute(*sp, &t);
    // A separate start point, when set, stands for where the person begins; otherwise the spawn
    // point's own position does.
    const Entity& at = sp->_StPt ? *sp->_StPt : sp->entity();
    t.start = at.position();
    PlacePerson(landmarks, vantage, &t);
    if (const auto it = body_of.find(sp); it != body_of.end()) ReadBody(it->second->entity(), &t);
    (t.target ? targets : report.others).push_back(std::move(t));
  }
  for (const PoliceController* officer : engine.FindComponents<PoliceController>()) {
    IntelTraits t;
    t.who = officer->entity().name();
    // Their caps read as hats through a scope.
    t.hat = true;
    // Officers have no spawn point to read a route from, so they are entered as standing where
    // they are now.
    t.motion = IntelMotion::Stands;
    t.start = officer->entity().position();
    PlacePerson(landmarks, vantage, &t);
    ReadBody(officer->entity(), &t);
    t.figure.clear();  // a uniform is worn by either
    report.others.push_back(std::move(t));
  }
  // Targets are kept apart from the others, so two targets are never weighed against each other.
  for (const IntelTraits& t : targets) report.targets.push_back(ChooseIntel(t, report.others));
  return report;
}

// Gives JSON null when there is no card or it has not been shown, which differs from a shown card
// with an empty target list.
nlohmann::json DumpIntel(Engine&) {
  const IntelCard* card = IntelCard::Instance;
  if (!card || !card->shown()) return nullptr;
  nlohmann::json targets = nlohmann::json::array();
  for (const IntelEntry& e : card->report().targets) {
    nlohmann::json facts = nlohmann::json::array();
    for (const IntelFact& f : e.facts) facts.push_back({{"kind", IntelFactKindName(f.kind)}, {"text", f.text}});
    nlohmann::json j = TraitsJson(e.target);
    j["facts"] = std::move(facts);
    j["singledOut"] = e.singled_out();
    j["lookalikes"] = e.lookalikes;
    targets.push_back(std::move(j));
  }
  nlohmann::json others = nlohmann::json::array();
  for (const IntelTraits& t : card->report().others) others.push_back(TraitsJson(t));
  return {{"targets", std::move(targets)}, {"others", std::move(others)}};
}

// Height grows by one entry's height per target: two entries give 48 + 14 + 2 * 124 = 310 units.
Vec2 IntelCardSize(int entries) {
  return Vec2(kCardWidth, kCardHeaderHeight + kCardPadding + kEntryHeight * static_cast<float>(entries));
}

// Takes the margin off both ends of each axis: 1280 by 720 leaves 1248 by 688.
Vec2 PopupRoom(Vec2 screen_units) { return screen_units - Vec2(2 * kScreenMargin); }

// Tries the panel beside the card and above it, and keeps the arrangement that shrinks less;
// neither is enlarged beyond 1. In a room of 1248 by 688, a 600 by 400 panel and a 470 by 310 card
// fit side by side at full size, while stacking needs 730 in height and a scale of about 0.94.
PopupLayout LayOutPopup(Vec2 room, Vec2 p, Vec2 c) {
  const Vec2 beside(p.x + kLayoutGap + c.x, std::max(p.y, c.y));
  const Vec2 above(std::max(p.x, c.x), p.y + kLayoutGap + c.y);
  const float beside_scale = std::min({1.0f, room.x / beside.x, room.y / beside.y});
  const float above_scale = std::min({1.0f, room.x / above.x, room.y / above.y});
  PopupLayout l;
  // A tie, such as both fitting at full size, goes to side by side.
  l.side_by_side = beside_scale >= above_scale;
  l.scale = l.side_by_side ? beside_scale : above_scale;
  const float s = l.scale;
  if (l.side_by_side) {
    // Each part shifts by half of the other's size plus the gap, which centres the pair. With
    // widths of 600 and 470 the panel goes to -245 and the card to 310.
    l.panel_position = Vec2(-(c.x + kLayoutGap) * 0.5f * s, 0);
    l.card_position = Vec2((p.x + kLayoutGap) * 0.5f * s, 0);
  } else {
    l.panel_position = Vec2(0, (c.y + kLayoutGap) * 0.5f * s);
    l.card_position = Vec2(0, -(p.y + kLayoutGap) * 0.5f * s);
  }
  return l;
}

// ------------------------------------------------------------------ IntelCard

void IntelCard::Bind(ClassBuilder<IntelCard>& c) {
  c.SingleInstance(&Instance, InstanceRule::kSetOnCreate);
  c.Field("obj_MissionPanel", &IntelCard::obj_MissionPanel)
      .Field("obj_Card", &IntelCard::obj_Card)
      .Field("mg_Entries", &IntelCard::mg_Entries)
      .Field("portraitBackdrop", &IntelCard::portraitBackdrop)
      .Field("portraitFieldOfView", &IntelCard::portraitFieldOfView)
      .Field("portraitHeight", &IntelCard::portraitHeight);
}

void IntelCard::OnEnabled() {
  // The order matters: Fill needs the report, Layout needs the entry count and card size that Fill
  // sets, and AimPortraits reads the frames' screen rectangles after Layout has moved them.
  report_ = ReadIntel(engine());
  shown_ = true;
  Fill();
  Layout();
  AimPortraits();
}

// The cameras are entities of their own, created by Fill, so they have to be destroyed explicitly
// when the card goes.
void IntelCard::OnDisabled() { DropPortraits(); }

void IntelCard::OnFrame() {
  // The screen may change shape while the popup is open (a window resized or turned).
  Layout();
  // Repeated after the layout so that the pictures follow their frames, and also the bodies as
  // they move.
  AimPortraits();
}

void IntelCard::Fill() {
  // Targets beyond the number of slots stay in the report but get neither an entry nor a portrait.
  used_entries_ = std::min(static_cast<int>(report_.targets.size()), static_cast<int>(mg_Entries.size()));
  for (std::size_t i = 0; i < mg_Entries.size(); ++i) {
    Entity* slot = mg_Entries[i].get();
    // An empty slot reference is passed over without shifting the rest, so target and slot indexes
    // still agree.
    if (!slot) continue;
    const bool used = static_cast<int>(i) < used_entries_;
    slot->SetActive(used);
    if (!used) continue;
    const IntelEntry& e = report_.targets[i];
    if (Entity* title = slot->FindDescendant("Title"))
      if (UIText* t = title->Get<UIText>())
        t->text = report_.targets.size() > 1 ? "Target " + std::to_string(i + 1) : "Target";
    if (Entity* facts = slot->FindDescendant("Facts"))
      if (UIText* t = facts->Get<UIText>()) {
        std::string text;
        for (const IntelFact& f : e.facts) text += (text.empty() ? "" : "\n") + f.text;
        t->text = text;
      }
    if (Entity* note = slot->FindDescendant("PortraitNote")) note->SetActive(!e.target.body_known);
  }
  if (obj_Card) obj_Card->SetActive(used_entries_ > 0);
  card_size_ = IntelCardSize(used_entries_);
  if (UIRect* r = obj_Card ? obj_Card->Get<UIRect>() : nullptr) r->size = card_size_;

  // One portrait camera per target with a body; the others keep their note.
  DropPortraits();
  // One place per shown entry, left empty for a target without a body, so that camera i belongs to
  // target i.
  cameras_.assign(static_cast<std::size_t>(used_entries_), EntityRef());
  for (int i = 0; i < used_entries_; ++i) {
    if (!engine().Alive(report_.targets[static_cast<std::size_t>(i)].target.body_entity)) continue;
    Entity& cam_entity = engine().CreateEntity("IntelPortrait" + std::to_string(i + 1));
    Camera* cam = cam_entity.Add<Camera>();
    cam->over_interface = true;
    cam->clear = render::ClearMode::SolidColor;
    cam->clear_color = portraitBackdrop;
    cam->field_of_view = portraitFieldOfView;
    cam->depth = 100;
    cameras_[static_cast<std::size_t>(i)] = &cam_entity;
  }
}

void IntelCard::Layout() {
  Entity* panel = obj_MissionPanel.get();
  Entity* card = obj_Card.get();
  if (!panel || !card || used_entries_ == 0) return;
  UIRect* pr = panel->Get<UIRect>();
  UIRect* cr = card->Get<UIRect>();
  if (!pr || !cr) return;
  const UICanvas* canvas = pr->canvas();
  const Vec2 screen = engine().screen_size();
  // Canvas units and pixels differ by this factor. The popup is measured in units, so the screen
  // size is divided by it, with a small floor against division by zero.
  const float px_per_unit = canvas ? canvas->ScaleFor(screen) : 1.0f;
  const PopupLayout l = LayOutPopup(PopupRoom(screen / std::max(px_per_unit, 1e-3f)), pr->size, card_size_);
  pr->anchored_position = l.panel_position;
  cr->anchored_position = l.card_position;
  const float s = l.scale;
  // Sets the scale outright instead of multiplying it, so running this every frame does not shrink
  // the popup further.
  panel->set_local_scale(Vec3(s, s, 1));
  card->set_local_scale(Vec3(s, s, 1));
}

void IntelCard::AimPortraits() {
  const Vec2 screen = engine().screen_size();
  const Light* sun = engine().FindComponent<Light>();
  for (std::size_t i = 0; i < cameras_.size(); ++i) {
    Entity* cam_entity = cameras_[i].get();
    // Looked up by handle every frame, since the body can be destroyed while the card is open.
    Entity* body = engine().Resolve(report_.targets[i].target.body_entity);
    Entity* slot = i < mg_Entries.size() ? mg_Entries[i].get() : nullptr;
    Entity* frame = slot ? slot->FindDescendant("Portrait") : nullptr;
    if (!cam_entity || !frame) continue;
    Camera* cam = cam_entity->Get<Camera>();
    const UIRect* fr = frame->Get<UIRect>();
    if (!cam || !fr) continue;
    if (!body) {  // the body went (the level ended behind the popup)
      cam->set_enabled(false);
      continue;
    }
    const Rect r = fr->ScreenRect();
    // The viewport is given as a fraction of the screen: on a screen 1000 pixels wide, a frame at
    // x = 100 with width 110 gives a position of 0.103 and a width of 0.104. At least one pixel is
    // kept for very small frames.
    cam->viewport_position = Vec2((r.x + kPortraitInsetPixels) / screen.x, (r.y + kPortraitInsetPixels) / screen.y);
    cam->viewport_size = Vec2(std::max(1.0f, r.w - 2 * kPortraitInsetPixels) / screen.x,
                              std::max(1.0f, r.h - 2 * kPortraitInsetPixels) / screen.y);

    const Entity* head = body->FindDescendant("Head");
    const float scale = body->lossy_scale().y;
    // Without a head part, a point 1.65 units above the body's origin, scaled with the body, takes
    // its place.
    const Vec3 head_at = head ? head->position() : body->position() + Vec3(0, 1.65f * scale, 0);
    // Head and shoulders: the head's joint sits at its chin, so just above it is the middle
    // of the crown-to-shoulders span.
    const Vec3 aim = head_at + Vec3(0, 0.03f * scale, 0);
    Vec3 facing = body->forward();
    facing.y = 0;
    facing = glm::length(facing) > 1e-4f ? glm::normalize(facing) : Vec3(0, 0, 1);
    // Seen from a little to the side the sun lights, so the face is not in its own shadow.
    Vec3 toward_light = sun ? -sun->entity().forward() : Vec3(0, 1, 0);
    // Flattened to the ground, so the sun's height has no say in the choice of side. Without a
    // light this is zero and the positive side is used.
    toward_light.y = 0;
    const Vec3 side(facing.z, 0, -facing.x);
    const float turn = glm::dot(side, toward_light) >= 0 ? 0.45f : -0.45f;
    // A sideways share of 0.45 turns the view about 24 degrees away from straight in front.
    const Vec3 from_dir = glm::normalize(facing + side * turn);
    const float half_fov = portraitFieldOfView * 0.5f * kDegToRad;
    // Distance at which portraitHeight just fills the view vertically: a height of 0.6 at 30
    // degrees gives 0.3 / tan(15), about 1.12 units.
    const float distance = portraitHeight * scale * 0.5f / std::tan(half_fov);
    cam_entity->set_position(aim + from_dir * distance);
    cam_entity->LookAt(aim);
    // Starts the view a little before the person but never closer than 0.05, as the subtraction
    // can fall to zero or below at short distances.
    cam->near_plane = std::max(0.05f, distance - 0.6f * scale);
    // Only the person: whatever stands more than a step behind is cut by the far plane.
    cam->far_plane = distance + 0.6f * scale;
  }
}

// Skips cameras that are already gone. Fill calls this before making new ones, so opening the card
// again does not leave a second set behind.
void IntelCard::DropPortraits() {
  for (EntityRef& cam : cameras_)
    if (Entity* e = cam.get()) engine().Destroy(*e);
  cameras_.clear();
}

}  // namespace vantage::game

#pragma once
// The intel card beside the mission popup: for each target of the level a live portrait of
// the body drawn for it and two or three short facts a player can check through the scope.
//
// Facts come from what a spawn point fixes (what the person carries or wears, how it moves
// and waits, where it starts) and, once the body exists, from that body's own colours. They
// are chosen against everyone else in the street (civilians, also those not yet arrived,
// and police officers) so that no one else fits all of them; a target that cannot be told
// apart is marked so in the report (and in the state dump) rather than described wrongly.
//
// Headless the portraits draw nothing, but the report is the same: `DumpIntel` gives it.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace vantage::game {

class AICreator;

enum class IntelMotion { Sits, Stands, Walks, Runs };
enum class IntelSide { Left, Ahead, Right };

// What a player can see of one person from the vantage point.
struct IntelTraits {
  std::string who;          // the spawn point's or the officer's entity name
  bool target = false;
  bool body_known = false;  // the body exists, so its colours can be read
  std::string body;         // the body's template name when known
  EntityHandle body_entity;  // the spawned body, for its portrait
  // Accessories as the person shows them at the start.
  bool suitcase = false, phone = false, headphone = false, hat = false, bag = false, gun = false, bomb = false;
  bool suitcase_toggles = false;  // takes up or puts away a suitcase on its route
  IntelMotion motion = IntelMotion::Stands;
  float longest_wait = 0;  // seconds, the longest stop of a moving route
  Vec3 start{0};
  std::string landmark;  // "the fountain"; empty when nothing notable is close
  IntelSide side = IntelSide::Ahead;
  // Read from the body: empty when unknown.
  std::string figure;  // "man", "woman"
  std::string top, legs, hair;
  bool skirt = false;
};

enum class IntelFactKind { Accessory, Motion, Place, Clothing, Hair };
const char* IntelFactKindName(IntelFactKind kind);

struct IntelFact {
  IntelFactKind kind = IntelFactKind::Motion;
  std::string key;   // another person fits the fact when it has the same
  std::string text;  // a short sentence for the card
};

// Every fact that can be said about `person`, most telling kinds first.
std::vector<IntelFact> CandidateFacts(const IntelTraits& person);
// Whether `fact` is also true of `other`. A fact that cannot be checked against `other`
// (its body is not known yet) counts as fitting: it tells no one apart.
bool FactFits(const IntelFact& fact, const IntelTraits& other);

struct IntelEntry {
  IntelTraits target;
  std::vector<IntelFact> facts;        // two or three
  std::vector<std::string> lookalikes;  // non-targets that fit every fact; empty when singled out
  bool singled_out() const { return lookalikes.empty(); }
};
// Picks two or three facts for `target` that leave as few of `others` fitting as it can.
IntelEntry ChooseIntel(const IntelTraits& target, const std::vector<IntelTraits>& others);

// A colour as a player would name it ("navy", "red", "light grey").
std::string ColourName(const Color& c);

struct IntelReport {
  std::vector<IntelEntry> targets;
  std::vector<IntelTraits> others;  // the civilians and officers the facts were checked against
};
// Reads the running level: its spawn points, the bodies they made, the officers.
IntelReport ReadIntel(Engine& engine);
// The card the play screen showed last, or null when none was shown in this scene.
nlohmann::json DumpIntel(Engine& engine);

// Where the popup's panel and the card go on a screen with `room` canvas units free: side
// by side or one above the other, whichever leaves them larger, shrunk only when neither
// fits. Positions are of the centres, from the screen's centre.
struct PopupLayout {
  Vec2 panel_position{0, 0};
  Vec2 card_position{0, 0};
  float scale = 1;
  bool side_by_side = true;
};
PopupLayout LayOutPopup(Vec2 room, Vec2 panel_size, Vec2 card_size);
// The card's size in canvas units for `entries` targets.
Vec2 IntelCardSize(int entries);
// Free canvas units on a screen once the margins are kept.
Vec2 PopupRoom(Vec2 screen_units);

// On the mission popup. Fills the card when the popup opens, lays the popup's panel and the
// card out side by side or one above the other (whichever leaves them larger on this
// screen), and keeps one portrait camera per shown target on that target's head.
class IntelCard : public Component {
 public:
  static void Bind(ClassBuilder<IntelCard>& c);
  static inline IntelCard* Instance = nullptr;

  EntityRef obj_MissionPanel;       // the popup's own panel, laid out beside the card
  EntityRef obj_Card;               // the card's panel
  std::vector<EntityRef> mg_Entries;  // one slot per target, up to four; each holds
                                      // "Portrait" (with "PortraitNote"), "Title", "Facts"
  Color portraitBackdrop{0.46f, 0.52f, 0.60f, 1};
  float portraitFieldOfView = 26;  // degrees
  float portraitHeight = 0.62f;    // metres of body the portrait shows, head and shoulders

  const IntelReport& report() const { return report_; }
  bool shown() const { return shown_; }
  // The portrait cameras, one per target slot in use (null where the target has no body yet).
  const std::vector<EntityRef>& portrait_cameras() const { return cameras_; }

  void OnEnabled() override;
  void OnDisabled() override;
  void OnFrame() override;

 private:
  void Fill();
  void Layout();
  void AimPortraits();
  void DropPortraits();

  IntelReport report_;
  bool shown_ = false;
  int used_entries_ = 0;
  std::vector<EntityRef> cameras_;
  Vec2 card_size_{0, 0};
};

}  // namespace vantage::game

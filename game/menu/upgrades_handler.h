#pragma once
// The rifle page of the menu: one rifle at a time on a turntable the player spins by
// dragging, next and previous buttons over the 20 rifles, the rifle's name and five
// ratings, and either the way to play (owned rifle) or its price, with the other ways to
// get it: watching videos (rifle 3) and sharing. An owned rifle becomes the selected rifle
// the moment it is shown. The page itself is opened and closed by the menu.
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace vantage::game {

class UpgradesHandler : public Component {
 public:
  static void Bind(ClassBuilder<UpgradesHandler>& c);

  Ref<UIOpacityGroup> _baseGroup;  // the page's panel, faded out while the model turns
  EntityRef obj_Next, Obj_Prev;
  EntityRef _GunsParent;           // the turntable
  std::vector<EntityRef> _Guns;    // display models, entry n - 1 for rifle n
  EntityRef obj_Play, obj_Buy, obj_WatchVideo;
  Ref<UIText> txt_VideoCount, txt_Cost;
  Ref<UIImage> _Accuracy, _FireRate, _Reloadtime, _BulletCount, _Zoom;
  Ref<UIText> txt_Name, txt_Accuracy, txt_FireRate, txt_Reloadtime, txt_BulletCount, txt_Zoom;

  // --- bound to the page's controls ---
  void OnButtonClick(std::string _btnName);  // "Next" and "Prev"
  void OnBuyClick();
  void OnWatchVideo();
  void Sharetounlock();
  // The model area: start of a drag, each movement, end of the drag.
  void OnPointerEnter();
  void OnDrag();
  void OnPointerExit();

  // --- reached by name ---
  void shareunlockgun();
  void ChangeOpacityGroupValues(float val);

  // --- the steps of the page ---
  void SetSelectedGun();
  void SetSelectedGunDetails();
  void CheckNextPrevButton();
  void Setgunprice();
  void OnNextClick();
  void OnPrevClick();
  void OnBuySuccess();
  void SetUnlockData(int gun);

  int shown_gun() const { return iSelectedGun; }
  int price() const { return Gunprice; }

  // Price in coins of rifle `gun`, or 0 for one that has none (rifle 1, out of range).
  static int PriceOf(int gun);
  // The rifle the page opens at for a stored selection: the stored rifle when it is
  // owned, otherwise the best (highest-numbered) owned rifle.
  static int OpeningGun(int stored_gun, const std::string& owned);
  // A rifle's zoom in hundredths as the page writes it: 350 is "3.5", 300 is "3".
  static std::string ZoomText(int hundredths);
  // The saved count of videos watched for `gun`; a value that no player could have
  // reached (negative, or past kMostVideosCounted) reads as 0.
  static int VideosWatched(int gun);
  static std::string VideoKey(int gun) { return "VideoForGun_" + std::to_string(gun); }
  static constexpr int kMostVideosCounted = 100000;

  void OnEnabled() override;

 private:
  int Gunprice = 0;
  Vec3 _stPt{0};
  Vec3 _edPt{0};
  bool isDrag = false;
  int iSelectedGun = 1;
  int iPrevGun = 0;
  int video_2ndGun = 2;
  int video_3rdGun = 5;

  Vec3 PointerPosition() const;
};

// A rifle model for display, built from the template the player holds in play so the two
// always look the same: the named part of the template (its body, without hands and
// effects) is copied under this entity when it is created; the rest of the copy is
// dropped before any of its components runs.
class GunDisplayModel : public Component {
 public:
  static void Bind(ClassBuilder<GunDisplayModel>& c);
  TemplateRef rifle;
  std::string part = "Body";
  std::vector<std::string> leave_out{"Hands", "Muzzle", "ShellPos"};
  void OnCreated() override;
};

}  // namespace vantage::game

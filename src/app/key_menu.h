// The Key menu (Auto, Off, a root and a scale) and the top bar's File menu, without the window:
// their items and marks, the open Key (guessed on Auto, cached by content), its name, and the
// one edit a choice makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "drafts/key.h"

namespace kelvo::app {

struct MenuEntry {
    int tag = 0;  // 0 for separators, titles and submenus
    std::string title{};
    bool checked = false;
    bool separator = false;
    bool enabled = true;
    std::vector<MenuEntry> submenu{};
};

inline constexpr int kKeyAuto = 1, kKeyOff = 2, kFirstRootItem = 100, kFirstScaleItem = 200;
inline constexpr int kFirstExampleItem = 1200;

// Short scale names for titles by Scale 1..11: "maj", "min", "dor", ...
const char* shortScaleName(int scale);
// Full names for the menu: "Major", "Minor", ..., "Major pentatonic".
const char* scaleTitle(int scale);
const char* rootName(int root);

class KeyMenu {
public:
    explicit KeyMenu(ControllerState& state) : state_(state) {}

    // The Project's effective Key for the selected Track and open Pattern; guessing runs only
    // when what it reads changed.
    compose::ProjectKey openKey();
    // "Key off", or the root and short scale name ("C maj").
    std::string keyName(bool* guessed = nullptr);
    // The popup's closed title: "Key off", "Key C maj".
    std::string closedTitle();
    // The items with their marks; Auto shows the guess ("Auto (A minor)").
    std::vector<MenuEntry> items();
    // A chosen item: one edit when the Key changed; false when nothing did.
    bool choose(int tag);
    int guesses() const { return guesses_; }

private:
    std::uint64_t contentKey();

    ControllerState& state_;
    std::uint64_t cachedKey_ = 0;
    compose::ProjectKey cached_{};
    int guesses_ = 0;
};

// The File menu: New, Open, Save, Export, Restart audio, and the example songs (1..5, then 0).
std::vector<MenuEntry> fileMenuItems();

}  // namespace kelvo::app

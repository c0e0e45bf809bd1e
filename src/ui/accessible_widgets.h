// Accessibility elements of the icon-drawing controls: buttons labelled and valued as they read
// (a step key by its notes, a tab "open" or "closed", the record control by its count-in), the
// scrub cells as sliders whose steps go to their owner, and the Draft surface as a group.
#pragma once

namespace kelvo::ui {

// Installs the controls' elements first, then these, which take precedence over the plain
// button's; call it in place of installAccessibleControls. Calling it again does nothing.
void installAccessibleWidgets();

}  // namespace kelvo::ui

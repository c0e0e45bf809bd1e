// The controls' accessibility elements: knobs and faders are sliders whose increment and decrement
// (and, for a fader, a new value) run one edit of the owner, as the arrow keys do; buttons are
// valued by their lit state.
#pragma once

namespace kelvo::ui {

// Installs the factory that gives knobs and faders their elements; once per process is enough,
// and calling it again does nothing.
void installAccessibleControls();

}  // namespace kelvo::ui

// The parameter row's accessibility: the row is a group labelled by its caption whose children
// are its parts (the value line, value box and pin, then the chain mark and padlock when shown),
// each with its own role, label, value, help and press.
#pragma once

namespace kelvo::ui {

// Installs the factory for parameter rows; once per process is enough, again does nothing. It
// takes precedence over the knobs' factory, which would make a row a plain slider.
void installParamRowAccess();

}  // namespace kelvo::ui

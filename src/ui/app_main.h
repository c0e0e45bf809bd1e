// The app's entry: the Qt application, the views' kit and one controller for the process.
#pragma once

namespace kelvo::ui {

int appMain(int argc, char** argv);

}  // namespace kelvo::ui

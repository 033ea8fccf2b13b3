// The installation messages as the user must see them, written out here on their own
// rather than taken from the program, for the tests that check them.
#pragma once

namespace zntest {

constexpr char kOneUserFailed[] =
    "Couldn't install Zennet prc.Correct the problem and re-installlater by choosing Add User in "
    "the Zennet File menu.";
constexpr char kNoUsers[] = "There are no PalmPilots installed on this system.";
constexpr char kNoneHighlighted[] =
    "You did not select any users for which to install\nthe Zennet prc. This means Zennet will "
    "not\nbe installed to your Palm Pilot. To add users later\nchoose Add Users from the file menu.";
constexpr char kUserFailed[] =
    "Couldn't install Zennet prc.\nCorrect the problem and re-install later by choosing Add User "
    "in the Zennet File menu.";

}  // namespace zntest

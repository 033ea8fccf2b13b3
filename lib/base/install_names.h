// Names by which the installed programs find one another: the conduit reads them, the
// installer and the setup write them.
#pragma once

namespace zn {

// Under HKEY_LOCAL_MACHINE; its value kAppPathsValue is the folder of the installed system.
constexpr char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zenset.exe";
constexpr char kAppPathsValue[] = "Path";

}  // namespace zn

// Names by which the installed programs find one another: the conduit reads them, the
// installer and the setup write them.
#pragma once

#include <string>

namespace zn {

// Under HKEY_LOCAL_MACHINE; its value kAppPathsValue is the folder of the installed system.
constexpr char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zenset.exe";
constexpr char kAppPathsValue[] = "Path";

#ifdef _WIN32
// The value kAppPathsValue of kAppPathsKey: the installed system's folder; empty when the
// key or the value is missing or the value is not a string.
std::string installFolderFromRegistry();
#endif

}  // namespace zn

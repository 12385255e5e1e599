#pragma once

// Where this plug-in copy lives: the file of the loaded module that contains the plug-in's code,
// the "plug-in file" whose name and folder make the instrument library's folder (the bundle
// folder for bundle formats), and that library folder.

#include <string>

namespace ownfile
{
// Full path of the module (shared library or executable) that contains this code; empty when the
// system cannot tell.
std::string modulePath();

// The bundle (a folder ending in ".vst3" or ".lv2") that holds the module, else the module itself.
std::string pluginFileFor(const std::string& moduleFile);

// The plug-in file's folder, '/', its name without extension, ".instruments".
std::string instrumentsFolderFor(const std::string& pluginFile);
} // namespace ownfile

#pragma once

// Looking for a missing sample's file by its name below a set of folders. Any thread; the walks
// read the file system only.

#include <juce_core/juce_core.h>

#include <functional>

// The full path of the first file named fileName (taken as a wildcard pattern) below the folders of
// searchPath: folders separated by ";", each optionally in double quotes. The first folder's
// matches come first, in the order the directory walk yields them; empty when nothing matches.
// Entries that are not absolute paths are passed over. A walk can take long (a home folder holds
// hundreds of thousands of files): shouldStop is asked at every entry, and a walk it stops finds
// nothing.
juce::String findFileInSearchPath(const juce::String& searchPath, const juce::String& fileName,
                                  const std::function<bool()>& shouldStop = {});

// searchPath with one folder: quoted when its path would otherwise split.
juce::String searchPathOf(const juce::File& folder);

// The file name of a sample path as an instrument may store it, with "/" or "\" separators.
juce::String sampleFileName(const juce::String& samplePath);

// The folders of searchPath that are absolute paths, in order.
juce::Array<juce::File> searchPathFolders(const juce::String& searchPath);

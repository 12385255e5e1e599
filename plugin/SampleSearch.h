#pragma once

// Looking for a missing sample's file by its name below a set of folders. Any thread; the walks
// read the file system only.

#include <juce_core/juce_core.h>

#include <functional>

// The full path of a file named fileName (taken as a wildcard pattern) below the folders of
// searchPath: folders separated by ";", each optionally in double quotes; empty when nothing
// matches. Entries that are not absolute paths are passed over. Of several files of that name
// (Soft/C4.wav and Loud/C4.wav), the one whose folders, from the file upwards, match those of
// expectedPath (where the file used to be) the furthest is taken; among equal ones, and without an
// expected path, the first: the first folder's files come first, in the order the directory walk
// yields them. A walk can take long (a home folder holds hundreds of thousands of files):
// shouldStop is asked at every entry, and a walk it stops finds nothing.
juce::String findFileInSearchPath(const juce::String& searchPath, const juce::String& fileName,
                                  const std::function<bool()>& shouldStop = {},
                                  const juce::String& expectedPath = {});

// searchPath with one folder: quoted when its path would otherwise split.
juce::String searchPathOf(const juce::File& folder);

// The file name of a sample path as an instrument may store it, with "/" or "\" separators.
juce::String sampleFileName(const juce::String& samplePath);

// The folders of searchPath that are absolute paths, in order.
juce::Array<juce::File> searchPathFolders(const juce::String& searchPath);

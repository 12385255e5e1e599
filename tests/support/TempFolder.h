#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Tests write their files here and never into the working directory.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern;
    }

    ~TempFolder()
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return root; }

    // The full path of name inside the folder; folders on the way are created.
    std::string path(const std::string& name) const
    {
        const std::filesystem::path full = std::filesystem::path(root) / name;
        std::error_code ignored;
        std::filesystem::create_directories(full.parent_path(), ignored);
        return full.string();
    }

private:
    std::string root;
};

#include "app/output_formats.h"

#include <cctype>

const std::vector<OutputFormat>& outputFormats()
{
    static const std::vector<OutputFormat> formats = {
        {".ray", "the scene file for the ray tracer", true, nullptr},
        {".png", "the image, PNG", true, nullptr},
        {".jpg", "the image, JPEG", true, nullptr},
        {".jpeg", "the image, JPEG", true, nullptr},
        {".pos", "the position file", false, nullptr},
    };
    return formats;
}

const OutputFormat* findOutputFormat(const std::string& name)
{
    // The extension of the last path component only: "a.d/scene" has none.
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const OutputFormat& f : outputFormats())
        if (extension == f.extension)
            return &f;
    return nullptr;
}

std::string knownExtensions()
{
    std::string list;
    for (const OutputFormat& f : outputFormats())
        list += (list.empty() ? "" : ", ") + std::string(f.extension);
    return list;
}

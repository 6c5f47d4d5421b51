// The small files the program keeps between runs, and the rules they share.
//
//   stateDirectory()    $XDG_STATE_HOME/talven-modeler (default
//                       ~/.local/state/talven-modeler): the sessions
//   configDirectory()   $XDG_CONFIG_HOME/talven-modeler (default
//                       ~/.config/talven-modeler): recent files, presets
//   ensureDirectory(dir)   creates it and its parents (mode 0700); false when
//                       it cannot be had or written, said once per run on
//                       standard error: the program works on without it
//   readSmallFile(path, ...)   all of a regular file up to a size bound;
//                       Missing when it or its folder is not there
//   writeSmallFile(path, text)  through the safe save (draw/output_file.h)
//   setAside(path, why)  a damaged file renamed to "NAME.damaged", with one
//                       line on standard error; never read again
//   formatNumber / parseNumber  exact round trips in the C numeric locale
//
// A relative XDG_* value is ignored, as the XDG base directory rules ask.
#pragma once

#include <cstddef>
#include <string>

std::string stateDirectory();
std::string configDirectory();

bool ensureDirectory(const std::string& directory);

enum class SmallFileRead { Read, Missing, Failed };
// Failed (with the cause) for a file that is not regular, cannot be read or
// is larger than limit bytes.
SmallFileRead readSmallFile(const std::string& path, std::size_t limit, std::string* text, std::string* cause);
bool writeSmallFile(const std::string& path, const std::string& text, std::string* cause);

void setAside(const std::string& path, const std::string& why);

// "talven-modeler: " and the line, on standard error.
void reportLine(const std::string& line);

// Shortest text that reads back as the same double (%.17g), and the strict
// reader: the whole token, finite, in the C numeric locale.
std::string formatNumber(double value);
bool parseNumber(const std::string& token, double* value);

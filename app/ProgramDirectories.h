#pragma once
// The two directories the program records at start-up: the directory it
// was started in, and the directory of the program file itself, where the
// Tools folder, "Contact.html" and the help files lie.

#include <string>

// Records both; called first thing at start-up, before anything changes the
// current directory.
void InitAppDirectories();
void SetAppDirectories(const std::string& startDirectory, const std::string& programDirectory);

const std::string& StartDirectory();
// With its trailing "/"; empty when it could not be found.
const std::string& ProgramDirectory();

// The real directory of a program file (symbolic links resolved) with a
// trailing "/"; empty when the file cannot be resolved.
std::string DirectoryOfProgram(const std::string& programFile);

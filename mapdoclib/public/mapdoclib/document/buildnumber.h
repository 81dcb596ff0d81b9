// The build number written into saved maps, from the build's date text ("Nov  4 2025").
#pragma once

// The number of a date text; -1 when the text is not a date of that form.
int ComputeBuildNumber(const char* dateText);
// Of the build's own date text, computed once per process.
int GetBuildNumber();
// The date text the build was made with.
const char* GetBuildDateText();

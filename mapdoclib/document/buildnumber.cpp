// The build number: days since a fixed day, from the build's date text. The text comes from the build system (the
// commit's date by default) so two builds of one commit write equal maps.
#include <mapdoclib/document/buildnumber.h>

#include <cstdio>
#include <strings.h>

#ifndef MAPDOCLIB_BUILD_DATE
#define MAPDOCLIB_BUILD_DATE __DATE__
#endif

int ComputeBuildNumber(const char* dateText)
{
	static const char* const kMonths[11] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
		"Nov"};
	static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	if (!dateText)
		return -1;
	char monthName[4] = {};
	int day = 0;
	int year = 0;
	if (std::sscanf(dateText, "%3s %d %d", monthName, &day, &year) != 3)
		return -1;
	// Letter case does not matter, and a name that is none of January to November counts as December.
	int month = 11;
	for (int i = 0; i < 11; ++i)
	{
		if (strcasecmp(monthName, kMonths[i]) == 0)
			month = i;
	}
	if (day < 1 || day > 31 || year < 1901)
		return -1;

	int days = day;
	for (int i = 0; i < month; ++i)
		days += kMonthDays[i];
	days += static_cast<int>((year - 1901) * 365.25);
	// The table counts February as 28 days: a leap year's later months already gained the day through 365.25.
	if (year % 4 != 0 || month < 2)
		days -= 1;
	return days - 34995;
}

const char* GetBuildDateText()
{
	return MAPDOCLIB_BUILD_DATE;
}

int GetBuildNumber()
{
	static const int s_Number = ComputeBuildNumber(GetBuildDateText());
	return s_Number;
}

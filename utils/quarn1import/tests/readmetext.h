// The README as the tests read it: its sections, the shell blocks a user runs, and its tables, so that a test can
// hold the text a user follows to what the program does.
#pragma once

#include <testsupport/filebytes.h>

#include <string>
#include <vector>

namespace readmetext
{
inline std::string ReadReadme() { return testsupport::ReadFileBytes(std::string(QUARN_SAMPLES_DIR) + "/../README.md"); }

inline std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

inline std::string Join(const std::vector<std::string>& lines)
{
	std::string text;
	for (const std::string& line : lines)
		text += line + "\n";
	return text;
}

// The heading's level (the count of leading '#'), 0 for a line that is no heading.
inline int HeadingLevel(const std::string& line)
{
	size_t level = 0;
	while (level < line.size() && line[level] == '#')
		++level;
	return level > 0 && level < line.size() && line[level] == ' ' ? int(level) : 0;
}

// The lines below the heading (given without its '#'s, "Importing your own mod") up to the next heading of the same
// or a higher level; empty when the heading is missing. Headings inside fenced blocks do not count.
inline std::vector<std::string> Section(const std::string& text, const std::string& heading)
{
	const std::vector<std::string> lines = Lines(text);
	std::vector<std::string> section;
	int level = 0;
	bool fenced = false;
	for (const std::string& line : lines)
	{
		if (line.rfind("```", 0) == 0)
			fenced = !fenced;
		const int lineLevel = fenced ? 0 : HeadingLevel(line);
		if (level == 0)
		{
			if (lineLevel > 0 && line.substr(size_t(lineLevel) + 1) == heading)
				level = lineLevel;
			continue;
		}
		if (lineLevel > 0 && lineLevel <= level)
			break;
		section.push_back(line);
	}
	return section;
}

// The bodies of the fenced blocks whose opening fence carries exactly the info string ("sh"), in order.
inline std::vector<std::string> FencedBlocks(const std::vector<std::string>& section, const std::string& info)
{
	std::vector<std::string> blocks;
	bool inBlock = false;
	bool wanted = false;
	for (const std::string& line : section)
	{
		const size_t fence = line.find("```");
		if (fence != std::string::npos && line.find_first_not_of(' ') == fence)
		{
			if (!inBlock)
			{
				wanted = line.substr(fence + 3) == info;
				if (wanted)
					blocks.emplace_back();
			}
			inBlock = !inBlock;
			continue;
		}
		if (inBlock && wanted)
			blocks.back() += line + "\n";
	}
	return blocks;
}

// The cells of each body row of the first table of the section (header and separator row left out), trimmed.
inline std::vector<std::vector<std::string>> FirstTable(const std::vector<std::string>& section)
{
	std::vector<std::vector<std::string>> rows;
	bool inTable = false;
	int row = 0;
	for (const std::string& line : section)
	{
		if (line.rfind("|", 0) != 0)
		{
			if (inTable)
				break;
			continue;
		}
		inTable = true;
		if (row++ < 2)
			continue;
		std::vector<std::string> cells;
		size_t start = 1;
		for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start))
		{
			std::string cell = line.substr(start, bar - start);
			const size_t first = cell.find_first_not_of(' ');
			const size_t last = cell.find_last_not_of(' ');
			cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
			start = bar + 1;
		}
		rows.push_back(cells);
	}
	return rows;
}

// The texts between backticks, in order.
inline std::vector<std::string> CodeSpans(const std::string& cell)
{
	std::vector<std::string> spans;
	for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1))
	{
		const size_t close = cell.find('`', open + 1);
		if (close == std::string::npos)
			break;
		spans.push_back(cell.substr(open + 1, close - open - 1));
		open = close;
	}
	return spans;
}
} // namespace readmetext

// The one document the text-parser benchmarks share: generated once as JSON, then converted by each benchmark into
// its own text format, so every parser (and the RapidJSON floor) reads the same content and the figures compare
// as time per document. A list of twelve thousand entity records: names and paths, integers, booleans, decimals, short
// number lists and a nested block each; deterministic, so every run reads the same bytes.
#pragma once

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace BenchText
{
constexpr int ENTITY_COUNT = 12000;

inline void AppendNumber(std::string& out, double value)
{
	char digits[32];
	const auto result = std::to_chars(digits, digits + sizeof(digits), value);
	out.append(digits, result.ptr);
}

inline void AppendNumber(std::string& out, int64_t value)
{
	char digits[32];
	const auto result = std::to_chars(digits, digits + sizeof(digits), value);
	out.append(digits, result.ptr);
}

// Thousandths in [-1000, 1000): decimals as content usually holds them.
inline double Decimal(std::mt19937& rng)
{
	return double(int64_t(rng() % 2000000u) - 1000000) / 1000.0;
}

inline std::string MakeDocumentJson()
{
	std::mt19937 rng(12345);
	std::string out = "{\"entities\":[";
	for (int i = 0; i < ENTITY_COUNT; ++i)
	{
		if (i)
			out += ',';
		out += '{';
		out += "\"name\":\"Entity number " + std::to_string(i) + "\",";
		out += "\"model\":\"models/props/crate_" + std::to_string(i % 37) + ".vmdl\",";
		out += "\"id\":";
		AppendNumber(out, int64_t(rng() % 100000u));
		out += ",\"enabled\":";
		out += (rng() & 1) ? "true" : "false";
		out += ",\"scale\":";
		AppendNumber(out, Decimal(rng));
		out += ",\"origin\":[";
		for (int k = 0; k < 3; ++k)
		{
			if (k)
				out += ',';
			AppendNumber(out, Decimal(rng));
		}
		out += "],\"properties\":{\"targetname\":\"relay_" + std::to_string(rng() % 500u) + "\",";
		out += "\"spawnflags\":";
		AppendNumber(out, int64_t(rng() % 4096u));
		out += ",\"health\":";
		AppendNumber(out, Decimal(rng));
		out += ",\"weights\":[";
		for (int k = 0; k < 8; ++k)
		{
			if (k)
				out += ',';
			AppendNumber(out, int64_t(rng() % 1000u));
		}
		out += "]}}";
	}
	out += "]}";
	return out;
}
} // namespace BenchText

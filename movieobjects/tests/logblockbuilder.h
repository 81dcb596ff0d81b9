// Builds compressed key blocks by hand for tests: the 32-byte header (steps, origins, stream offsets of channels 1
// and 2) followed by the three run streams as given.
#pragma once

#include <plinth0/utlbinaryblock.h>

#include <cstring>
#include <vector>

struct LogBlockBuilder
{
	float m_StepSize[3] = {1.0f, 1.0f, 1.0f};
	float m_Origin[3] = {};
	std::vector<uint8> m_Streams[3];

	std::vector<uint8> BuildBytes() const
	{
		std::vector<uint8> out(32);
		std::memcpy(out.data(), m_StepSize, 12);
		std::memcpy(out.data() + 12, m_Origin, 12);
		const int32 start1 = 32 + static_cast<int32>(m_Streams[0].size());
		const int32 start2 = start1 + static_cast<int32>(m_Streams[1].size());
		std::memcpy(out.data() + 24, &start1, 4);
		std::memcpy(out.data() + 28, &start2, 4);
		for (const std::vector<uint8>& stream : m_Streams)
			out.insert(out.end(), stream.begin(), stream.end());
		return out;
	}
	CUtlBinaryBlock Build() const
	{
		const std::vector<uint8> bytes = BuildBytes();
		return CUtlBinaryBlock(bytes.data(), static_cast<int>(bytes.size()));
	}
};

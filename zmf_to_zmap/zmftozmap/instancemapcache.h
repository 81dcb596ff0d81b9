// What the entity conversion of one map learns from the instance maps it opens, so that a map referenced by many
// func_instance entities is read and parsed once a map.
#pragma once

#include <plinth0/keyvalues.h>

#include <cstddef>
#include <string>
#include <unordered_map>

// The parsed instance maps of one map by their read path (exact text). The walk leaves them as the files have them,
// so every reference walks what a fresh read would give. Maps are kept while their texts come to no more than
// kTextBudget bytes; later ones are read and parsed per reference as before.
class CZmfInstanceMapCache
{
public:
	static constexpr std::size_t kTextBudget = std::size_t(64) << 20;

	CZmfInstanceMapCache() = default;
	~CZmfInstanceMapCache()
	{
		for (auto& entry : m_Maps)
			entry.second->deleteThis();
	}
	CZmfInstanceMapCache(const CZmfInstanceMapCache&) = delete;
	CZmfInstanceMapCache& operator=(const CZmfInstanceMapCache&) = delete;

	KeyValues* Find(const std::string& path) const
	{
		auto found = m_Maps.find(path);
		return found != m_Maps.end() ? found->second : nullptr;
	}
	// Takes the tree when the budget allows; false leaves it with the caller.
	bool Keep(const std::string& path, std::size_t textBytes, KeyValues* tree)
	{
		if (textBytes > kTextBudget - m_TextBytes)
			return false;
		m_TextBytes += textBytes;
		m_Maps.emplace(path, tree);
		return true;
	}

	// Whether a map of the 3D skybox list has a sky_camera, by its old path (exact text): the answers that read
	// the map and logged nothing.
	std::unordered_map<std::string, bool> m_SkyCameraAnswers;

private:
	std::unordered_map<std::string, KeyValues*> m_Maps;
	std::size_t m_TextBytes = 0;
};

// An asset system for tests of tag colours: assets by name with the tags they carry, and a count of the lookups
// (tag colours are cached per name).
#pragma once

#include <toolrenderutils/toolassetsystem.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace rendertest
{
class CTaggedAsset final : public IToolAsset
{
public:
	explicit CTaggedAsset(std::set<uint16> tags) : m_Tags(std::move(tags)) {}
	const char* GetResourceName() const override { return ""; }
	bool HasTag(uint16 tag) const override { return m_Tags.count(tag) != 0; }

private:
	std::set<uint16> m_Tags;
};

class CTaggedAssets final : public IToolAssetSystem
{
public:
	void AddAssetFileListener(IAssetFileListener*) override {}
	void RemoveAssetFileListener(IAssetFileListener*) override {}
	IToolAsset* FindAsset(const char* name) override
	{
		++m_nLookups;
		const auto it = m_Assets.find(name ? name : "");
		return it == m_Assets.end() ? nullptr : &it->second;
	}
	std::map<std::string, CTaggedAsset> m_Assets;
	int m_nLookups = 0;
};
} // namespace rendertest

// Element type that counts its live instances, to check that containers construct, move and destroy
// every element exactly once.
#pragma once

#include <string>

struct CountedItem
{
	static inline int s_nLive = 0;
	int m_nValue = 0;
	std::string m_Text; // non-trivial and not memcpy-safe (small-string buffer points into itself)

	CountedItem() { ++s_nLive; }
	explicit CountedItem(int v) : m_nValue(v), m_Text("item-" + std::to_string(v)) { ++s_nLive; }
	CountedItem(const CountedItem& o) : m_nValue(o.m_nValue), m_Text(o.m_Text) { ++s_nLive; }
	CountedItem(CountedItem&& o) noexcept : m_nValue(o.m_nValue), m_Text(std::move(o.m_Text)) { ++s_nLive; }
	CountedItem& operator=(const CountedItem&) = default;
	CountedItem& operator=(CountedItem&&) = default;
	~CountedItem() { --s_nLive; }
	bool operator==(const CountedItem& o) const { return m_nValue == o.m_nValue; }
	bool operator<(const CountedItem& o) const { return m_nValue < o.m_nValue; }
	// The text always follows the value, so a broken move or copy shows.
	bool Intact() const { return m_Text == "item-" + std::to_string(m_nValue); }
};

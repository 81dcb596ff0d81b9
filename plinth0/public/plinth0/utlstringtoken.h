// A 32-bit case-blind token of a name: MurmurHash2 of the A-Z folded bytes with seed 0x31415926; 0 means no name.
#pragma once

#include <plinth0/murmurhash.h>

constexpr uint32 STRINGTOKEN_MURMURHASH_SEED = 0x31415926u;

class CUtlStringToken
{
public:
	constexpr CUtlStringToken() = default;
	constexpr explicit CUtlStringToken(uint32 nHashCode) : m_nHashCode(nHashCode) {}
	// Null and "" give 0.
	PLINTH0_API CUtlStringToken(const char* name);

	constexpr uint32 GetHashCode() const { return m_nHashCode; }
	constexpr void SetHashCode(uint32 nHashCode) { m_nHashCode = nHashCode; }
	constexpr bool IsValid() const { return m_nHashCode != 0; }

	constexpr bool operator==(const CUtlStringToken& other) const = default;
	constexpr bool operator<(const CUtlStringToken& other) const { return m_nHashCode < other.m_nHashCode; }

private:
	uint32 m_nHashCode = 0;
};

namespace StringTokenDetail
{
constexpr int ConstLength(const char* name)
{
	int n = 0;
	while (name[n])
		++n;
	return n;
}
} // namespace StringTokenDetail

// Build-time token of a literal name; the same value as the run-time constructor.
constexpr CUtlStringToken MakeStringToken(const char* name)
{
	if (!name || !name[0])
		return CUtlStringToken();
	return CUtlStringToken(
		MurmurHash2LowerCaseConst(name, StringTokenDetail::ConstLength(name), STRINGTOKEN_MURMURHASH_SEED));
}

// Guards the build-time form against the reference values callers rely on.
static_assert(MakeStringToken("-game").GetHashCode() == 0x23EC0DF8u);
static_assert(MakeStringToken("-GAME").GetHashCode() == 0x23EC0DF8u);
static_assert(MakeStringToken("Dependencies").GetHashCode() == 0x8525F4EFu);
static_assert(MakeStringToken("ABC").GetHashCode() == 0xD6CF0D16u);
static_assert(MakeStringToken("").GetHashCode() == 0);

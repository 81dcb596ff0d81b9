// Sequences as the tools read them: the animation system's sequence interface, reduced to the operations whose
// meaning the tools rely on (declared in the interface's slot order), and the empty sequence handed out wherever a
// sequence is asked of a model that has none.
#pragma once

#include <plinth0/platform.h>

class ISequence
{
public:
	virtual ~ISequence() = default;
	virtual void GetIdentifier(uint32* out) const = 0;
	virtual void SetIdentifier(uint32 identifier) = 0;
	virtual const char* GetName() const = 0;
	// The two skip flags: a sequence with either set takes no part in name or activity choices.
	virtual bool IsHidden() const = 0;
	virtual bool IsDelta() const = 0;
	virtual const void* GetOwnerData() const = 0;
	// Entry 0 of the activity list is the activity, entries 1 and up are its modifiers.
	virtual int32 GetActivityEntryCount() const = 0;
	virtual const char* GetActivityName(int32 entry) const = 0;
	virtual float GetActivityWeight(int32 entry) const = 0;
	// -1 until resolved against the animation system's activities.
	virtual int32 GetActivityIndex(int32 entry) const = 0;
	virtual void SetActivityIndex(int32 index) = 0;
	virtual bool HasFlag(uint32 flag) const = 0;
	virtual void SetFlag(uint32 flag) = 0;
	virtual float GetFrameRate() const = 0;
	virtual float GetFrameDuration() const = 0;
};

// No sequence: empty name and activity, no entries, 30 frames per second.
class CEmptySequence final : public ISequence
{
public:
	explicit CEmptySequence(uint32 identifier) : m_nIdentifier(identifier) {}

	void GetIdentifier(uint32* out) const override
	{
		if (out)
			*out = m_nIdentifier;
	}
	void SetIdentifier(uint32 identifier) override { m_nIdentifier = identifier; }
	const char* GetName() const override { return ""; }
	bool IsHidden() const override { return false; }
	bool IsDelta() const override { return false; }
	const void* GetOwnerData() const override { return m_pOwnerData; }
	int32 GetActivityEntryCount() const override { return 0; }
	const char* GetActivityName(int32 /*entry*/) const override { return ""; }
	float GetActivityWeight(int32 /*entry*/) const override { return 0.0f; }
	int32 GetActivityIndex(int32 /*entry*/) const override { return -1; }
	void SetActivityIndex(int32 /*index*/) override {}
	bool HasFlag(uint32 /*flag*/) const override { return false; }
	void SetFlag(uint32 /*flag*/) override {}
	float GetFrameRate() const override { return 30.0f; }
	float GetFrameDuration() const override { return 1.0f / 30.0f; }

private:
	uint32 m_nIdentifier;
	const void* m_pOwnerData = nullptr;
};

constexpr uint32 kEmptySequenceIdentifier = 0x5E5AD2E1u;

// The one shared empty sequence (identifier kEmptySequenceIdentifier), alive from start-up to exit.
ISequence* GetEmptySequence();

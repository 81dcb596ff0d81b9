// The in-process clipboard of the data model: KeyValues trees that tools copy into and paste from.
#pragma once

#include <plinth0/utlvector.h>

class KeyValues;

class IClipboardCleanup
{
public:
	virtual void ReleaseClipboardData(CUtlVector<KeyValues*>& items) = 0;

protected:
	virtual ~IClipboardCleanup() = default;
};

// The text shared with other programs. This platform has no desktop clipboard, so the data model keeps one in
// process: the first item's "text" is placed here and pasted back when no items are held.
class CClipboardText
{
public:
	static constexpr int MAX_PASTE_BYTES = 8191;
	void Set(const char* text);
	void Clear();
	const char* Get() const;
	bool HasText() const;

private:
	CUtlVector<char> m_Text;
};

#include <plinth0/splitstring.h>

#include <cstring>
#include <plinth0/memalloc.h>

void CSplitString::Purge()
{
	if (m_pText)
		g_pMemAlloc->Free(m_pText);
	if (m_ppPieces)
		g_pMemAlloc->Free(m_ppPieces);
	m_pText = nullptr;
	m_ppPieces = nullptr;
	m_nCount = 0;
}

void CSplitString::Split(const char* text, const char* separator)
{
	Purge();
	if (!text || !*text)
		return;
	const std::size_t length = std::strlen(text);
	const std::size_t sepLength = separator ? std::strlen(separator) : 0;
	// One copy of the text, cut in place by zeros where the separators were.
	m_pText = static_cast<char*>(g_pMemAlloc->Alloc(length + 1));
	std::memcpy(m_pText, text, length + 1);
	int count = 1;
	if (sepLength)
		for (const char* p = std::strstr(m_pText, separator); p; p = std::strstr(p + sepLength, separator))
			++count;
	m_ppPieces = static_cast<char**>(g_pMemAlloc->Alloc(sizeof(char*) * std::size_t(count)));
	m_nCount = count;
	char* piece = m_pText;
	for (int i = 0; i < count; ++i)
	{
		m_ppPieces[i] = piece;
		char* next = sepLength ? std::strstr(piece, separator) : nullptr;
		if (next)
		{
			*next = 0;
			piece = next + sepLength;
		}
	}
}

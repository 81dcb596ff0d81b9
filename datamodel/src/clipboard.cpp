#include <datamodel/clipboard.h>
#include <datamodel/datamodel.h>

#include <plinth0/keyvalues.h>

#include <cstring>

void CClipboardText::Set(const char* text)
{
	m_Text.RemoveAll();
	const int len = text ? static_cast<int>(std::strlen(text)) : 0;
	m_Text.AddMultipleToTail(len, text);
	m_Text.AddToTail(0);
}

void CClipboardText::Clear()
{
	m_Text.Purge();
}

const char* CClipboardText::Get() const
{
	return m_Text.Count() ? m_Text.Base() : "";
}

bool CClipboardText::HasText() const
{
	return m_Text.Count() > 1;
}

CClipboardText& GetProcessClipboardText()
{
	static CClipboardText s_Text;
	return s_Text;
}

namespace
{
const char* ItemText(KeyValues* pItem)
{
	return pItem ? pItem->GetString("text", "") : "";
}
} // namespace

void CDataModel::DiscardClipboardItems()
{
	if (m_pClipboardCleanup)
		m_pClipboardCleanup->ReleaseClipboardData(m_ClipboardItems);
	for (int i = 0; i < m_ClipboardItems.Count(); ++i)
		delete m_ClipboardItems[i];
	m_ClipboardItems.RemoveAll();
	m_pClipboardCleanup = nullptr;
}

void CDataModel::ClearClipboard()
{
	DiscardClipboardItems();
	GetProcessClipboardText().Clear();
}

void CDataModel::SetClipboardItems(CUtlVector<KeyValues*>& items, IClipboardCleanup* pCleanup)
{
	// The trees are taken over once each. A list made from GetClipboardItems holds trees the clipboard owns
	// already: those stay, and only the trees that are really replaced are discarded (and shown to the cleanup
	// object), or the clipboard would keep trees it has just deleted.
	CUtlVector<KeyValues*> incoming;
	for (int i = 0; i < items.Count(); ++i)
		if (!items[i] || incoming.Find(items[i]) < 0)
			incoming.AddToTail(items[i]);
	for (int i = m_ClipboardItems.Count() - 1; i >= 0; --i)
		if (m_ClipboardItems[i] && incoming.Find(m_ClipboardItems[i]) >= 0)
			m_ClipboardItems.Remove(i);
	DiscardClipboardItems();
	GetProcessClipboardText().Clear();
	m_ClipboardItems = incoming;
	m_pClipboardCleanup = pCleanup;
	if (m_ClipboardItems.Count() && *ItemText(m_ClipboardItems[0]))
		GetProcessClipboardText().Set(ItemText(m_ClipboardItems[0]));
}

void CDataModel::AddClipboardItem(KeyValues* pItem)
{
	if (!pItem)
		return;
	// A tree the clipboard holds already is not listed twice: it would be deleted twice.
	if (m_ClipboardItems.Find(pItem) < 0)
		m_ClipboardItems.AddToTail(pItem);
	const char* text = ItemText(m_ClipboardItems[0]);
	if (*text)
	{
		GetProcessClipboardText().Clear();
		GetProcessClipboardText().Set(text);
	}
}

void CDataModel::GetClipboardItems(CUtlVector<KeyValues*>& out)
{
	if (m_ClipboardItems.Count())
	{
		out.AddVectorToTail(m_ClipboardItems);
		return;
	}
	const CClipboardText& shared = GetProcessClipboardText();
	if (!shared.HasText())
		return;
	char buffer[CClipboardText::MAX_PASTE_BYTES + 1];
	const char* text = shared.Get();
	int len = static_cast<int>(std::strlen(text));
	if (len > CClipboardText::MAX_PASTE_BYTES)
		len = CClipboardText::MAX_PASTE_BYTES;
	std::memcpy(buffer, text, static_cast<size_t>(len));
	buffer[len] = 0;
	KeyValues* pTree = new KeyValues("ClipBoard");
	pTree->SetString("text", buffer);
	out.AddToTail(pTree);
}

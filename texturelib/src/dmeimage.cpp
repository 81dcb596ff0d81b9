// The image element: its attributes and the one-time sizing of "bits" from the image's size and format.
#include <texturelib/dmetexture.h>

#include <bitmap/imageformat.h>
#include <datamodel/datamodel.h>
#include <plinth0/logging.h>

void CDmeImage::OnConstruction()
{
	const struct
	{
		const char* m_pName;
		int m_nType;
		void* m_pStorage;
	} attributes[] = {
		{"width", AT_INT, &m_nWidth},
		{"height", AT_INT, &m_nHeight},
		{"depth", AT_INT, &m_nDepth},
		{"format", AT_INT, &m_nFormat},
		{"gamma", AT_FLOAT, &m_flGamma},
		{"bits", AT_VOID, &m_Bits},
	};
	for (const auto& a : attributes)
		if (CDmAttribute* p = AddExternalAttribute(a.m_pName, a.m_nType, a.m_pStorage))
			p->AddFlag(FATTRIB_USERDEFINED | (a.m_nType == AT_VOID ? int(FATTRIB_HAS_CALLBACK) : 0));
	m_flGamma = 2.2f;
}

void CDmeImage::OnAttributeChanged(CDmAttribute*)
{
	// Resolve's own resize of "bits" notifies too; nothing here depends on the pixels.
}

void CDmeImage::Resolve()
{
	if (m_bSized)
		return;
	m_bSized = true;
	const ImageFormat fmt = ImageFormat(m_nFormat);
	int64 nBytes = -1;
	if (m_nWidth >= 0 && m_nHeight >= 0 && m_nDepth >= 0 && ImageLoader::IsValidImageFormat(fmt) &&
		fmt != IMAGE_FORMAT_UNKNOWN)
		nBytes = ImageLoader::GetMemRequired64(m_nWidth, m_nHeight, m_nDepth, 1, fmt);
	if (nBytes < 0 || nBytes > MAX_BITS_SIZE)
	{
		Warning("CDmeImage::Resolve: image \"%s\" of %d x %d x %d in format %d needs %lld bytes, more than the %lld "
				"an image may hold (or an invalid size); \"bits\" left at %d bytes\n",
			GetName(), m_nWidth, m_nHeight, m_nDepth, m_nFormat, (long long)nBytes, (long long)MAX_BITS_SIZE,
			m_Bits.Length());
		return;
	}
	if (nBytes == m_Bits.Length())
		return;
	CDmAttribute* pBits = FindAttribute("bits");
	if (!pBits)
		return;
	if (g_pDataModel->IsUndoEnabledForElement(this))
	{
		// The undo record keeps the old value, so the change goes through a resized copy.
		CUtlBinaryBlock resized(m_Bits);
		resized.SetLength(int(nBytes));
		pBits->SetValue(resized);
		return;
	}
	// In place: no second copy of a large image.
	if (!pBits->PrepareChange())
		return;
	m_Bits.SetLength(int(nBytes));
	pBits->OnValueChanged(false, NOTIFY_CHANGE_ATTRIBUTE_VALUE);
}

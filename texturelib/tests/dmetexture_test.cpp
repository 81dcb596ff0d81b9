// The descriptor and image element classes: registration, defaults, element-type checks, type strings, the sizing
// of "bits", and a descriptor file read through the DMX reader.
#include <texturelib/dmetexture.h>

#include <bitmap/imageformat.h>
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <dmxtestsupport/dmxtest.h>
#include <logtestsupport/logcapture.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using testsupport::CLogCapture;

// The shared DMX fixture, with our element factories linked in before the model installs every registered one.
class TextureElementsTest : public DmxTest
{
protected:
	void SetUp() override
	{
		LinkTextureElementFactories();
		DmxTest::SetUp();
	}
	// The cast gives null when the factory registered under the type name builds some other class,
	// so a non-null result proves both that the name is registered and that it maps to T. Callers
	// that dereference the result directly rely on TypeNamesCreateTheirClasses holding.
	template <typename T> T* New(const char* type, DmFileHandle_t file = DMFILEID_INVALID)
	{
		return dynamic_cast<T*>(NewElement(type, "e", file));
	}
};
} // namespace

// The registered type name is not always the C++ class name: the first four keep the leading C,
// while the image and texture classes drop it, so CDmeImage is created as "DmeImage". The string
// is what a lookup must match.
TEST_F(TextureElementsTest, TypeNamesCreateTheirClasses)
{
	EXPECT_NE(New<CDmeImageProcessor>("CDmeImageProcessor"), nullptr);
	EXPECT_NE(New<CDmeInputTexture>("CDmeInputTexture"), nullptr);
	EXPECT_NE(New<CDmeTextureOutputChannel>("CDmeTextureOutputChannel"), nullptr);
	EXPECT_NE(New<CDmeZtex>("CDmeZtex"), nullptr);
	EXPECT_NE(New<CDmeImageArray>("DmeImageArray"), nullptr);
	EXPECT_NE(New<CDmeImage>("DmeImage"), nullptr);
	EXPECT_NE(New<CDmeTextureFrame>("DmeTextureFrame"), nullptr);
	EXPECT_NE(New<CDmeTexture>("DmeTexture"), nullptr);

	CDmeZtex* z = New<CDmeZtex>("CDmeZtex");
	EXPECT_TRUE(z->IsA(g_pDataModel->GetSymbol("CDmeZtex")));
	EXPECT_TRUE(z->IsA(CDmElement::GetStaticTypeSymbol()));
	// A default-constructed symbol names no type, and IsA is expected to accept it rather than
	// report a mismatch.
	EXPECT_TRUE(z->IsA(CUtlSymbolLarge()));
	EXPECT_FALSE(z->IsA(g_pDataModel->GetSymbol("DmeImage")));
	// The depth counts steps up from the element's own class: 0 for the class itself, 1 for its
	// direct base, -1 for a class that is not among its ancestors.
	EXPECT_EQ(z->GetInheritanceDepth(g_pDataModel->GetSymbol("CDmeZtex")), 0);
	EXPECT_EQ(z->GetInheritanceDepth(CDmElement::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(z->GetInheritanceDepth(g_pDataModel->GetSymbol("DmeTexture")), -1);
}

TEST_F(TextureElementsTest, DefaultsAndAttributeTypes)
{
	CDmeInputTexture* in = New<CDmeInputTexture>("CDmeInputTexture");
	// These four start at -1, so a descriptor that omits them can be told from one that writes 0.
	// The display rectangle width checked further down starts at 0 instead.
	for (const char* name : {"m_nMinBitsPerChannel", "m_n3DSliceCount", "m_n3DSliceWidth", "m_n3DSliceHeight"})
		EXPECT_EQ(in->GetValue<int>(name), -1) << name;
	EXPECT_FALSE(in->GetValue<bool>("m_bPassThroughToCompiledZtex"));
	EXPECT_EQ(in->FindAttribute("m_imageProcessorArray")->GetType(), AT_ELEMENT_ARRAY);

	CDmeTexture* tex = New<CDmeTexture>("DmeTexture");
	const Vec4D<float>& r = tex->GetValue<Vec4D<float>>("reflectivity");
	EXPECT_EQ(r.x, 1.0f);
	EXPECT_EQ(r.y, 1.0f);
	EXPECT_EQ(r.z, 1.0f);
	EXPECT_EQ(r.w, 1.0f);

	CDmeImage* img = New<CDmeImage>("DmeImage");
	EXPECT_FLOAT_EQ(img->GetValue<float>("gamma"), 2.2f);
	EXPECT_EQ(img->FindAttribute("bits")->GetType(), AT_VOID);
	EXPECT_TRUE(img->FindAttribute("bits")->IsFlagSet(FATTRIB_USERDEFINED));
	EXPECT_TRUE(img->FindAttribute("bits")->IsFlagSet(FATTRIB_HAS_CALLBACK));
	EXPECT_TRUE(img->FindAttribute("width")->IsFlagSet(FATTRIB_USERDEFINED));

	CDmeZtex* z = New<CDmeZtex>("CDmeZtex");
	EXPECT_EQ(z->FindAttribute("m_vClamp")->GetType(), AT_VECTOR3);
	EXPECT_EQ(z->GetValue<int>("m_nDisplayRectWidth"), 0);
	// A channel lists its inputs as strings, whereas the attribute of the same name on CDmeZtex
	// holds elements of class CDmeInputTexture. Code that walks both must not treat the two arrays
	// alike.
	EXPECT_EQ(New<CDmeTextureOutputChannel>("CDmeTextureOutputChannel")->FindAttribute("m_inputTextureArray")->GetType(),
		AT_STRING_ARRAY);
}

TEST_F(TextureElementsTest, ElementAttributesRefuseOtherClasses)
{
	CDmeTextureOutputChannel* ch = New<CDmeTextureOutputChannel>("CDmeTextureOutputChannel");
	CDmeImageProcessor* proc = New<CDmeImageProcessor>("CDmeImageProcessor");
	CDmeInputTexture* in = New<CDmeInputTexture>("CDmeInputTexture");
	CDmAttribute* mip = ch->FindAttribute("m_mipAlgorithm");
	// The handle is valid but its element has the wrong class, so SetValue must return false. The
	// write that follows uses the right class and must also show up in the member, which proves
	// that attribute and member share the value.
	EXPECT_FALSE(mip->SetValue<DmElementHandle_t>(in->GetHandle()));
	EXPECT_TRUE(mip->SetValue<DmElementHandle_t>(proc->GetHandle()));
	EXPECT_EQ(ch->m_hMipAlgorithm, proc->GetHandle());

	CDmeZtex* z = New<CDmeZtex>("CDmeZtex");
	EXPECT_EQ(z->FindAttribute("m_inputTextureArray")->GetElementTypeSymbol(), g_pDataModel->GetSymbol("CDmeInputTexture"));
	EXPECT_EQ(z->FindAttribute("m_textureOutputChannelArray")->GetElementTypeSymbol(),
		g_pDataModel->GetSymbol("CDmeTextureOutputChannel"));
}

TEST_F(TextureElementsTest, TypeStringsResolveToIndices)
{
	// Matching ignores case, and "CubeArray" shares index 4 with "cube", while "2darray" has its
	// own index 5. A word outside the set, such as "volume", gives 0; the volume type is spelled
	// "3D". Both classes must agree on every row, although their attributes have different names.
	const struct
	{
		const char* m_pText;
		int m_nIndex;
	} cases[] = {{"cube", 4}, {"CubeArray", 4}, {"2darray", 5}, {"volume", 0}, {"", 0}, {"1d", 1}, {"2D", 2}, {"3D", 3}};
	for (const auto& c : cases)
	{
		CDmeInputTexture* in = New<CDmeInputTexture>("CDmeInputTexture");
		in->SetValue("m_typeString", c.m_pText);
		in->Resolve();
		EXPECT_EQ(in->TextureTypeIndex(), c.m_nIndex) << c.m_pText;
		CDmeZtex* z = New<CDmeZtex>("CDmeZtex");
		z->SetValue("m_outputTypeString", c.m_pText);
		z->Resolve();
		EXPECT_EQ(z->TextureTypeIndex(), c.m_nIndex) << c.m_pText;
	}
}

TEST_F(TextureElementsTest, ImageBitsSizedOnceFromSizeAndFormat)
{
	CDmeImage* img = New<CDmeImage>("DmeImage");
	img->SetValue("width", 4), img->SetValue("height", 4), img->SetValue("depth", 1);
	img->SetValue("format", int(IMAGE_FORMAT_DXT1));
	// Ten bytes are deliberately more than needed: a 4x4 DXT1 image is one block of 8 bytes, so
	// Resolve has to cut the data from 10 to 8.
	img->SetValue("bits", CUtlBinaryBlock("0123456789", 10));
	img->Resolve();
	EXPECT_EQ(img->m_Bits.Length(), 8);
	// Later calls leave it alone.
	img->SetValue("bits", CUtlBinaryBlock("01", 2));
	// Size and format still call for 8 bytes, so a length of 2 shows that the sizing is done once
	// per element and not on each Resolve.
	img->Resolve();
	EXPECT_EQ(img->m_Bits.Length(), 2);
}

TEST_F(TextureElementsTest, ImageSizesPastTheLimitAreRefusedBeforeResizing)
{
	CDmeImage* img = New<CDmeImage>("DmeImage");
	// 65536 x 65536 x 65536 RGBA32323232F: far past 32 bits (a 32-bit product wraps to a small size).
	img->SetValue("width", 65536), img->SetValue("height", 65536), img->SetValue("depth", 65536);
	// At 16 bytes a texel this asks for 2^48 * 16 = 2^52 bytes, which still fits in 64 bits, so
	// the limit can be checked on the true size.
	img->SetValue("format", int(IMAGE_FORMAT_RGBA32323232F));
	img->SetValue("bits", CUtlBinaryBlock("abc", 3));
	CLogCapture log;
	img->Resolve();
	// A refused size leaves the old three bytes in place instead of clearing them.
	EXPECT_EQ(img->m_Bits.Length(), 3);
	EXPECT_NE(log.m_Text.find("CDmeImage::Resolve"), std::string::npos);
	CDmeImage* neg = New<CDmeImage>("DmeImage");
	// A negative width gives -4 * 4 * 1 * 4 = -64 bytes, which must not reach the resize as a huge
	// unsigned count.
	neg->SetValue("width", -4), neg->SetValue("height", 4), neg->SetValue("depth", 1);
	neg->SetValue("format", int(IMAGE_FORMAT_RGBA8888));
	neg->Resolve();
	EXPECT_EQ(neg->m_Bits.Length(), 0);
}

TEST_F(TextureElementsTest, ImageSizingIsUndoableWhenUndoIsOn)
{
	DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("image.dmx");
	CDmeImage* img = New<CDmeImage>("DmeImage", file);
	img->SetValue("width", 4), img->SetValue("height", 4), img->SetValue("depth", 1);
	img->SetValue("format", int(IMAGE_FORMAT_RGBA8888));
	// Undo is switched on after the setup writes, so the step opened next covers just the resize
	// made by Resolve. Undoing it takes the bits from 64 bytes (4 * 4 texels of 4 bytes) back to 0
	// and leaves width, height and format alone.
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("size", "size");
	img->Resolve();
	g_pDataModel->PopUndo();
	EXPECT_EQ(img->m_Bits.Length(), 64);
	ASSERT_TRUE(g_pDataModel->CanUndo());
	g_pDataModel->Undo();
	EXPECT_EQ(img->m_Bits.Length(), 0);
}

TEST_F(TextureElementsTest, DecalSprayDescriptorLoadsIntoTheseClasses)
{
	std::ifstream in(QUARN_TEST_SOURCE_DIR "/../../utils/quarn1import/tests/fixtures/ImportDecalSprays/spray_star.ztex",
		std::ios::binary);
	ASSERT_TRUE(in.good());
	std::stringstream ss;
	ss << in.rdbuf();
	// The local string keeps the characters alive while the buffer points at them; a pointer taken
	// from the temporary ss.str() would dangle once the statement ended.
	const std::string text = ss.str();
	CUtlBuffer buf(text.data(), int(text.size()), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "ztex", nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0));
	// The root arrives as a handle, and the cast checks that the reader built the specific class
	// and not a generic element. The assertion stops the test here because the rest dereferences
	// it.
	CDmeZtex* z = dynamic_cast<CDmeZtex*>(g_pDataModel->GetElement(hRoot));
	ASSERT_NE(z, nullptr);
	z->Resolve();
	// Index 2 is the one that "2D" resolves to in TypeStringsResolveToIndices.
	EXPECT_EQ(z->TextureTypeIndex(), 2);
	EXPECT_STREQ(z->m_OutputFormat.String(), "DXT5");
	EXPECT_TRUE(z->m_bNoLod);
	// The count is asserted before element 0 is read, so an empty array ends the test instead of
	// indexing out of range.
	ASSERT_EQ(z->m_InputTextureArray.Count(), 1);
	CDmeInputTexture* tex = dynamic_cast<CDmeInputTexture*>(g_pDataModel->GetElement(z->m_InputTextureArray[0]));
	ASSERT_NE(tex, nullptr);
	EXPECT_STREQ(tex->m_FileName.String(), "materials/decals/sprays/spray_star.tga");
	EXPECT_EQ(tex->m_nMinBitsPerChannel, -1); // not in the file: the default stays
	ASSERT_EQ(z->m_TextureOutputChannelArray.Count(), 1);
	CDmeTextureOutputChannel* ch =
		dynamic_cast<CDmeTextureOutputChannel*>(g_pDataModel->GetElement(z->m_TextureOutputChannelArray[0]));
	ASSERT_NE(ch, nullptr);
	ASSERT_EQ(ch->m_InputTextureArray.Count(), 1);
	// The channel names its input texture by string, so there is no handle to follow here, unlike
	// the mip algorithm below.
	EXPECT_STREQ(ch->m_InputTextureArray[0].String(), "SheetTexture");
	EXPECT_NE(dynamic_cast<CDmeImageProcessor*>(g_pDataModel->GetElement(ch->m_hMipAlgorithm)), nullptr);
	// Every attribute kept its declared type while loading.
	for (CDmElement* e : {static_cast<CDmElement*>(z), static_cast<CDmElement*>(tex), static_cast<CDmElement*>(ch)})
		for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute())
			EXPECT_TRUE(a->IsFlagSet(FATTRIB_EXTERNAL) || !strcmp(a->GetName(), "name")) << e->GetTypeString() << "." << a->GetName();
}

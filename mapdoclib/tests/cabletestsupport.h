// The cable fixture: the path and cable classes (data/pathclasses.fgd, data/cableclasses.fgd) as the active game
// configuration over a fresh document, a render device that records the cable's buffers (and keeps each on the
// installed render device, when there is one, so that it can be drawn), and cables made as the map conversion makes
// paths.
#pragma once

#include "pathtestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/paths/mapcable.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/renderservices.h>

#include <algorithm>
#include <string>
#include <vector>

// What the device holds for one buffer.
struct CableRenderBuffer_t
{
	bool m_bIndex = false;
	int32 m_nCount = 0;
	int32 m_nElementSize = 0;
	std::string m_Name;
	std::string m_Group;
	std::vector<CableVertexElement_t> m_Layout;
	std::vector<unsigned char> m_Bytes;
	std::string m_FillContext;
	// Its copy on the installed render device, 0 without one.
	RenderBufferHandle_t m_hRenderBuffer = RENDER_BUFFER_HANDLE_INVALID;
};

namespace cabletest
{
// Loaded once per process, as the editor shares its classes.
inline CEditorGameConfig& CableFixtureConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		const std::string text = kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/pathclasses.fgd") + "\n" +
								 kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/cableclasses.fgd");
		for (const std::string& error : kv3fgdtest::LoadGameData(*config, text))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}

// Records every buffer the cables make; buffers still alive at the end are freed here.
class CCableRecordingDevice final : public ICableRenderDevice
{
public:
	~CCableRecordingDevice()
	{
		for (CableRenderBuffer_t* buffer : m_Live)
			delete buffer;
	}
	CableRenderBuffer_t* CreateVertexBuffer(int32 count, int32 elementSize, const CableVertexElement_t* layout,
		int32 layoutCount, const char* name, const char* group) override
	{
		auto* buffer = new CableRenderBuffer_t{false, count, elementSize, name, group, {}, {}, {}};
		buffer->m_Layout.assign(layout, layout + layoutCount);
		if (IRenderDevice* device = GetRenderDevice())
			buffer->m_hRenderBuffer = device->CreateVertexBuffer(name, count, elementSize, nullptr, 0, group);
		m_Live.push_back(buffer);
		++m_nCreated;
		return buffer;
	}
	CableRenderBuffer_t* CreateIndexBuffer(int32 count, int32 elementSize, const char* name, const char* group) override
	{
		auto* buffer = new CableRenderBuffer_t{true, count, elementSize, name, group, {}, {}, {}};
		if (IRenderDevice* device = GetRenderDevice())
			buffer->m_hRenderBuffer = device->CreateIndexBuffer(name, count, group);
		m_Live.push_back(buffer);
		++m_nCreated;
		return buffer;
	}
	void DestroyBuffer(CableRenderBuffer_t* buffer) override
	{
		auto it = std::find(m_Live.begin(), m_Live.end(), buffer);
		if (it == m_Live.end())
		{
			ADD_FAILURE() << "a buffer was destroyed twice or never made";
			return;
		}
		m_Live.erase(it);
		if (IRenderDevice* device = GetRenderDevice(); device && buffer->m_hRenderBuffer)
			device->ReleaseBuffer(buffer->m_hRenderBuffer);
		delete buffer;
	}
	void FillBuffers(const char* contextName, CableRenderBuffer_t* vertexBuffer, const void* vertices,
		int32 vertexBytes, CableRenderBuffer_t* indexBuffer, const void* indices, int32 indexBytes) override
	{
		++m_nFills;
		vertexBuffer->m_FillContext = contextName;
		indexBuffer->m_FillContext = contextName;
		vertexBuffer->m_Bytes.assign(static_cast<const unsigned char*>(vertices),
			static_cast<const unsigned char*>(vertices) + vertexBytes);
		indexBuffer->m_Bytes.assign(static_cast<const unsigned char*>(indices),
			static_cast<const unsigned char*>(indices) + indexBytes);
		IRenderDevice* device = GetRenderDevice();
		IRenderContext* context = device ? device->CreateRenderContext(0, 0, nullptr) : nullptr;
		if (!context)
			return;
		for (CableRenderBuffer_t* buffer : {vertexBuffer, indexBuffer})
		{
			if (buffer->m_hRenderBuffer)
				context->UploadBuffer(buffer->m_hRenderBuffer, buffer->m_Bytes.data(), buffer->m_Bytes.size());
		}
		device->ReleaseRenderContext(context);
	}
	uint32 GetRenderBuffer(const CableRenderBuffer_t* buffer) override
	{
		return buffer ? buffer->m_hRenderBuffer : RENDER_BUFFER_HANDLE_INVALID;
	}

	std::vector<CableRenderBuffer_t*> m_Live;
	int m_nCreated = 0;
	int m_nFills = 0;
};
} // namespace cabletest

// The path fixture's document with the cable classes in the game configuration.
class CableDocTest : public PathDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		SetActiveGameConfig(&cabletest::CableFixtureConfig());
		SetCableRenderDevice(&m_Device);
		NewDocument("cables.zmap");
	}
	void TearDown() override
	{
		// Destroyed with the document, every cable gives its buffers back to the device.
		PathDocTest::TearDown();
		EXPECT_TRUE(m_Device.m_Live.empty()) << m_Device.m_Live.size() << " buffers outlived their cables";
		SetCableRenderDevice(nullptr);
	}

	// A cable made as the map conversion makes a path: created, classed, keyed and added, then its nodes as the
	// conversion adds them (the cable's class gives them the cable node class).
	CMapCable* MakeCable(const char* className, const std::vector<Vector>& points,
		int32 type = PATH_INTERPOLATION_TYPE_LINEAR)
	{
		CMapCable* cable = CreateMapCable(m_pDoc->GetFileId(), "cable", __FILE__, __LINE__);
		EXPECT_NE(cable, nullptr);
		if (!cable)
			return nullptr;
		if (className)
			cable->SetClassName(className, false);
		cable->SetInterpolationType(type);
		cable->SetKeyValue("targetname", "wire");
		m_pDoc->AddObject(cable, nullptr);
		for (int i = 0; i < int(points.size()); ++i)
			AddConvertedPathNode(cable, i, points[size_t(i)]);
		return cable;
	}

	CMapPathNode* AddCableNode(CMapCable* cable, int32 key, const Vector& origin, const char* radiusScale)
	{
		CMapPathNode* node = AddConvertedPathNode(cable, key, origin);
		if (node)
			node->SetKeyValue("radius_scale", radiusScale);
		return node;
	}

	cabletest::CCableRecordingDevice m_Device;
};

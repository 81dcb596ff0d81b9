// Per-instance override data: one stream per (mesh, draw, name), buffers made and given back on the device (own or
// shared), the wait for the material, the remap table's references and material groups, and the hand-over of the
// streams to the draw nodes of a scene object.
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>

#include <meshutils/mesh.h>
#include <meshutils/vertexlayout.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmaterialsystem.h>

#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>
#include <rendertestsupport/recordingmaterialsystem.h>
#include <rendertestsupport/recordingscenesystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A device that logs what it is asked ("own 1", "shared 2", "layout 3", "upload 1 64", "return 2", "release 1",
// "release layout 3"), with a shared stream pool that can be switched on and buffer creation that can fail.
class CLoggingDevice final : public IRenderDevice
{
public:
	// Writes into the log and uploads of the device that made it, so the device must outlive the
	// context.
	class CContext final : public IRenderContext
	{
	public:
		explicit CContext(CLoggingDevice& device) : m_Device(device) {}
		void BeginRendering(const RenderContextSetup_t*) override {}
		void EndRendering() override {}
		// Keeps a copy of the bytes, so a test can compare them after the caller's array has
		// changed or gone. A second upload to the same buffer replaces the first.
		bool UploadBuffer(RenderBufferHandle_t buffer, const void* data, uint64 bytes) override
		{
			m_Device.m_Log.push_back("upload " + std::to_string(buffer) + " " + std::to_string(bytes));
			const uint8* begin = static_cast<const uint8*>(data);
			m_Device.m_Uploads[buffer].assign(begin, begin + bytes);
			return true;
		}
		void Submit() override { m_Device.m_Log.push_back("submit"); }

	private:
		CLoggingDevice& m_Device;
	};

	IRenderContext* CreateRenderContext(int, uint32, const RenderContextSetup_t*) override
	{
		return new CContext(*this);
	}
	// The caller owns the context until it hands it back to ReleaseRenderContext, which deletes
	// it. Creation goes into m_ContextNames and not into the log, so a test can check for an empty
	// list to show that no context was opened.
	IRenderContext* CreateScopedRenderContext(uint32, const char* scopeName) override
	{
		m_ContextNames.push_back(scopeName ? scopeName : "");
		return new CContext(*this);
	}
	void ReleaseRenderContext(IRenderContext* context) override
	{
		m_Log.push_back("release context");
		delete static_cast<CContext*>(context);
	}
	const char* GetShaderModelText() override { return "ps_5_0"; }
	int QueryCapability(uint32) override { return 0; }
	void ReleaseSwapChain(SwapChainHandle_t) override {}

	RenderBufferHandle_t CreateVertexBuffer(const char* name, int elementCount, int stride,
		const InputLayoutElement_t* layout, int layoutCount, const char*) override
	{
		// Checked before a handle is taken, so a failed call logs nothing and uses up no number.
		// The expected handles in the tests depend on that.
		if (m_bFailBuffers)
			return RENDER_BUFFER_HANDLE_INVALID;
		const RenderBufferHandle_t handle = m_nNext++;
		m_Log.push_back("own " + std::to_string(handle));
		m_Names[handle] = name ? name : "";
		m_Sizes[handle] = {elementCount, stride};
		m_Layouts[handle].assign(layout, layout + layoutCount);
		return handle;
	}
	// Returns the invalid handle while the pool is off, which makes the override data fall back to
	// a buffer of its own. As with a failed buffer, the refusal takes no number and leaves no log
	// entry.
	RenderBufferHandle_t GetSharedStreamBuffer(int vertexCount, int stride, const void*) override
	{
		if (!m_bSharedPool)
			return RENDER_BUFFER_HANDLE_INVALID;
		const RenderBufferHandle_t handle = m_nNext++;
		m_Log.push_back("shared " + std::to_string(handle));
		m_Sizes[handle] = {vertexCount, stride};
		return handle;
	}
	void ReturnSharedStreamBuffer(RenderBufferHandle_t buffer) override
	{
		m_Log.push_back("return " + std::to_string(buffer));
	}
	void ReleaseBuffer(RenderBufferHandle_t buffer) override { m_Log.push_back("release " + std::to_string(buffer)); }
	// Layouts are stored in the same maps as buffers. The keys cannot clash, because buffers,
	// shared buffers and layouts all take their handles from one counter.
	RenderInputLayoutHandle_t CreateInputLayout(const char* name, int count, const InputLayoutElement_t* elements) override
	{
		const RenderInputLayoutHandle_t handle = m_nNext++;
		m_Log.push_back("layout " + std::to_string(handle));
		m_Names[RenderBufferHandle_t(handle)] = name ? name : "";
		m_Layouts[RenderBufferHandle_t(handle)].assign(elements, elements + count);
		return handle;
	}
	void ReleaseInputLayout(RenderInputLayoutHandle_t layout) override
	{
		m_Log.push_back("release layout " + std::to_string(layout));
	}

	bool m_bSharedPool = false;
	bool m_bFailBuffers = false;
	std::vector<std::string> m_Log;
	std::vector<std::string> m_ContextNames;
	std::map<RenderBufferHandle_t, std::string> m_Names;
	std::map<RenderBufferHandle_t, std::pair<int, int>> m_Sizes;
	std::map<RenderBufferHandle_t, std::vector<InputLayoutElement_t>> m_Layouts;
	std::map<RenderBufferHandle_t, std::vector<uint8>> m_Uploads;

private:
	// Starts at 1 and is not reused after a release, so the tests can name handles such as
	// "release 1" and "own 2" by the order in which they were made.
	uint32 m_nNext = 1;
};

// The services an upload goes through: a logging device, a recording material system whose material "lit" has a
// signature reading the stream, and test materials with counted handles.
class ModelOverrideDataTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetRenderDevice(&m_Device);
		SetMaterialSystem(&m_MaterialSystem);
		SetSceneSystem(&m_Scene);
		// The fixture holds one reference on this material from here until TearDown. The signature
		// set below matters too: a material without one leaves a stream without a buffer.
		m_hLit = m_Materials.Get("materials/lit.zmat");
		AddResourceReference(m_hLit);
		m_MaterialSystem.AddMaterial(m_hLit);
		m_MaterialSystem.SetInputSignature(m_hLit,
			{rendertest::MakeSignatureEntry("PerVertexLighting", "TEXCOORD", 4)});
	}
	// Runs after the test body's locals are destroyed, so override data made there can still
	// return its buffers through the installed device. The globals are cleared because the objects
	// they point at are members of this fixture.
	void TearDown() override
	{
		SetSceneSystem(nullptr);
		SetMaterialSystem(nullptr);
		SetRenderDevice(nullptr);
		ReleaseResourceReference(nullptr, m_hLit);
	}

	static CResourceNameTyped ModelName(const char* text)
	{
		CResourceNameTyped name;
		name.SetName(text);
		return name;
	}

	// Makes four floats, 16 bytes, for each vertex, counting up from base. Vertices(3, 1.0f) gives
	// 1 to 12 in 48 bytes, so a misplaced value shows up in a byte comparison.
	std::vector<float> Vertices(int count, float base)
	{
		std::vector<float> values;
		for (int i = 0; i < count * 4; ++i)
			values.push_back(base + float(i));
		return values;
	}

	CLoggingDevice m_Device;
	rendertest::CRecordingMaterialSystem m_MaterialSystem;
	rendertest::CRecordingSceneSystem m_Scene;
	modeltest::CTestMaterials m_Materials;
	ResourceHandle_t m_hLit = nullptr;
};

TEST_F(ModelOverrideDataTest, OneStreamPerMeshDrawAndCaseBlindName)
{
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	ModelVertexStream_t& first = data.FindOrAddVertexStream(0, 1, "PerVertexLighting");
	EXPECT_EQ(first.m_nMeshIndex, 0);
	EXPECT_EQ(first.m_nDrawIndex, 1);
	EXPECT_EQ(first.m_nNameToken, CUtlStringToken("pervertexlighting").GetHashCode());
	EXPECT_EQ(first.m_pDataKey, nullptr);
	EXPECT_FALSE(first.HasBuffer());
	// Differs from the first call in letter case alone and so finds the existing stream. Four
	// calls leave three streams.
	data.FindOrAddVertexStream(0, 1, "pervertexlighting");
	data.FindOrAddVertexStream(0, 2, "PerVertexLighting");
	data.FindOrAddVertexStream(1, 1, "Normal");
	ASSERT_EQ(data.GetVertexStreams().Count(), 3);
	EXPECT_EQ(data.FindVertexStream(0, 1, "PERVERTEXLIGHTING"), 0);
	EXPECT_EQ(data.FindVertexStream(1, 1, "normal"), 2);
	// Mesh 1 and draw 2 both occur, but not in the same stream; all parts of the key must match.
	EXPECT_EQ(data.FindVertexStream(1, 2, "normal"), -1);

	// Removing keeps the order of the later streams.
	data.RemoveVertexStream(0, 1, "PerVertexLighting");
	ASSERT_EQ(data.GetVertexStreams().Count(), 2);
	EXPECT_EQ(data.GetVertexStreams()[0].m_nDrawIndex, 2);
	EXPECT_EQ(data.GetVertexStreams()[1].m_nMeshIndex, 1);
	data.RemoveVertexStream(5, 5, "absent");
	EXPECT_EQ(data.GetVertexStreams().Count(), 2);
}

TEST_F(ModelOverrideDataTest, UpdateMakesANamedOwnBufferAndUploadsItsBytes)
{
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(3, 1.0f);
	// Serves just as an address. The stream stores the pointer so that a caller can later tell
	// which data the buffer was made from.
	int key = 0;
	data.UpdateVertexBuffer(m_hLit, 0, 1, "PerVertexLighting", vertices.data(), 3, &key);

	ASSERT_EQ(data.GetVertexStreams().Count(), 1);
	const ModelVertexStream_t& stream = data.GetVertexStreams()[0];
	ASSERT_NE(stream.m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(stream.m_hSharedBuffer, RENDER_BUFFER_HANDLE_INVALID);
	// An own buffer reports -1 here, while a shared one carries its real stride. The draw nodes
	// receive the value as it stands.
	EXPECT_EQ(stream.m_nStride, -1);
	EXPECT_EQ(stream.m_nOffset, 0);
	EXPECT_EQ(stream.m_pDataKey, &key);
	EXPECT_EQ(data.GetVertexStreamDataKey(0, 1, "pervertexlighting"), &key);
	EXPECT_EQ(m_Device.m_Names[stream.m_hVertexBuffer], "AdditionalVertexData");
	EXPECT_EQ(m_Device.m_Sizes[stream.m_hVertexBuffer], std::make_pair(3, 16));
	ASSERT_EQ(m_Device.m_ContextNames, std::vector<std::string>{"CModelOverrideData::UpdateVertexBuffer"});
	const std::vector<uint8>& uploaded = m_Device.m_Uploads[stream.m_hVertexBuffer];
	ASSERT_EQ(uploaded.size(), 48u);
	EXPECT_EQ(std::memcmp(uploaded.data(), vertices.data(), 48), 0);
	// The handle form does not pack at full precision: the lighting stream is drawn as half floats.
	const std::vector<InputLayoutElement_t>& layout = m_Device.m_Layouts[stream.m_hVertexBuffer];
	ASSERT_EQ(layout.size(), 1u);
	EXPECT_EQ(layout[0].m_Format, uint32(RENDER_FORMAT_R16G16B16A16_FLOAT));
	// The buffer must exist before it is filled, and the commands are submitted before the context
	// is given back. There is no "layout" entry, because an own buffer receives its layout
	// elements when it is created.
	EXPECT_EQ(m_Device.m_Log, (std::vector<std::string>{"own 1", "upload 1 48", "submit", "release context"}));
}

TEST_F(ModelOverrideDataTest, UpdatingTwiceReleasesTheFirstBufferBeforeTheSecondIsMade)
{
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(2, 0.0f);
	data.UpdateVertexBuffer(m_hLit, 0, 0, "PerVertexLighting", vertices.data(), 2, nullptr);
	// Clearing the log makes its first entries those of the second update. The name's other letter
	// case still finds the same stream, so its old buffer is the one released.
	m_Device.m_Log.clear();
	data.UpdateVertexBuffer(m_hLit, 0, 0, "pervertexlighting", vertices.data(), 2, nullptr);
	ASSERT_EQ(data.GetVertexStreams().Count(), 1);
	ASSERT_GE(m_Device.m_Log.size(), 2u);
	EXPECT_EQ(m_Device.m_Log[0], "release 1");
	EXPECT_EQ(m_Device.m_Log[1], "own 2");
	EXPECT_EQ(data.GetVertexStreams()[0].m_hVertexBuffer, 2u);
}

TEST_F(ModelOverrideDataTest, SharedBufferKeepsItsStrideAndLayoutAndGoesBackToThePool)
{
	m_Device.m_bSharedPool = true;
	// Held by pointer so that it can be destroyed in the middle of the test, before the log is
	// counted.
	auto data = std::make_unique<CModelOverrideData>(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(4, 0.0f);
	data->UpdateVertexBuffer(m_hLit, 0, 0, "PerVertexLighting", vertices.data(), 4, nullptr);
	const ModelVertexStream_t& stream = data->GetVertexStreams()[0];
	EXPECT_EQ(stream.m_hSharedBuffer, 1u);
	EXPECT_EQ(stream.m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(stream.m_nStride, 16);
	// The pool's buffer took handle 1 and the layout made for it handle 2. A shared buffer is
	// created without layout elements, so the stream has to hold a layout of its own.
	EXPECT_EQ(stream.m_hInputLayout, 2u);
	EXPECT_EQ(m_Device.m_Names[2], "AdditionalVertexData");
	EXPECT_TRUE(m_Device.m_ContextNames.empty());

	// Moving to an own buffer gives the shared one back once and never hands it out again.
	m_Device.m_bSharedPool = false;
	data->UpdateVertexBuffer(m_hLit, 0, 0, "PerVertexLighting", vertices.data(), 4, nullptr);
	EXPECT_EQ(data->GetVertexStreams()[0].m_hSharedBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(data->GetVertexStreams()[0].m_hInputLayout, RENDER_INPUT_LAYOUT_INVALID);
	// The refused pool request used no number, so the own buffer follows directly after the layout
	// as 3.
	EXPECT_EQ(data->GetVertexStreams()[0].m_hVertexBuffer, 3u);
	data.reset();
	// The counts cover both the update and the destruction, so a stream that kept its old shared
	// handle would show a second "return 1". A shared buffer goes back through
	// ReturnSharedStreamBuffer and must not reach ReleaseBuffer.
	EXPECT_EQ(std::count(m_Device.m_Log.begin(), m_Device.m_Log.end(), "return 1"), 1);
	EXPECT_EQ(std::count(m_Device.m_Log.begin(), m_Device.m_Log.end(), "release 3"), 1);
	EXPECT_EQ(std::count(m_Device.m_Log.begin(), m_Device.m_Log.end(), "release 1"), 0);
}

TEST_F(ModelOverrideDataTest, TheLayoutMadeForASharedBufferIsReleasedWithIt)
{
	m_Device.m_bSharedPool = true;
	{
		CModelOverrideData data(ModelName("models/crate.zmdl"));
		const std::vector<float> vertices = Vertices(1, 0.0f);
		data.UpdateVertexBuffer(m_hLit, 0, 0, "PerVertexLighting", vertices.data(), 1, nullptr);
		data.UpdateVertexBuffer(m_hLit, 0, 0, "PerVertexLighting", vertices.data(), 1, nullptr);
	}
	// Two layouts made, two released: none kept alive by a stream that forgot it.
	EXPECT_EQ(std::count(m_Device.m_Log.begin(), m_Device.m_Log.end(), "release layout 2"), 1);
	EXPECT_EQ(std::count(m_Device.m_Log.begin(), m_Device.m_Log.end(), "release layout 4"), 1);
}

TEST_F(ModelOverrideDataTest, ANullBufferFromTheDeviceLeavesTheStreamWithoutBufferAndNothingUploaded)
{
	m_Device.m_bFailBuffers = true;
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(2, 0.0f);
	int key = 0;
	data.UpdateVertexBuffer(m_hLit, 0, 0, "PerVertexLighting", vertices.data(), 2, &key);
	// The stream entry exists even though its buffer could not be made, so callers have to ask
	// HasBuffer and not rely on finding a stream.
	ASSERT_EQ(data.GetVertexStreams().Count(), 1);
	EXPECT_FALSE(data.GetVertexStreams()[0].HasBuffer());
	EXPECT_TRUE(m_Device.m_Uploads.empty());
	EXPECT_TRUE(m_Device.m_ContextNames.empty());
	// The key was passed in but is not kept after a failure. A caller comparing keys therefore
	// does not take the stream for up to date.
	EXPECT_EQ(data.GetVertexStreamDataKey(0, 0, "PerVertexLighting"), nullptr);
}

TEST_F(ModelOverrideDataTest, MissingUnloadedOrSignaturelessMaterialsLeaveTheStreamWithoutBuffer)
{
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(1, 0.0f);
	ResourceHandle_t unreferenced = m_Materials.Get("materials/unreferenced.zmat");
	ResourceHandle_t never = m_Materials.Get("materials/never.zmat");
	AddResourceReference(never);
	m_MaterialSystem.AddMaterial(never);
	m_MaterialSystem.SetPendingSteps(never, 0);
	ResourceHandle_t bare = m_Materials.Get("materials/bare.zmat");
	AddResourceReference(bare);
	m_MaterialSystem.AddMaterial(bare);

	// Each call uses its own draw index, so the four failures leave four separate streams and none
	// can hide behind another.
	data.UpdateVertexBuffer(ResourceHandle_t(nullptr), 0, 0, "a", vertices.data(), 1, nullptr);
	data.UpdateVertexBuffer(unreferenced, 0, 1, "a", vertices.data(), 1, nullptr);
	data.UpdateVertexBuffer(never, 0, 2, "a", vertices.data(), 1, nullptr);
	data.UpdateVertexBuffer(bare, 0, 3, "a", vertices.data(), 1, nullptr);
	ASSERT_EQ(data.GetVertexStreams().Count(), 4);
	for (const ModelVertexStream_t& stream : data.GetVertexStreams())
		EXPECT_FALSE(stream.HasBuffer());
	// The material is settled before the device is asked for anything, so these cases create no
	// buffer that would need releasing.
	EXPECT_TRUE(m_Device.m_Log.empty());
	ReleaseResourceReference(nullptr, never);
	ReleaseResourceReference(nullptr, bare);
}

TEST_F(ModelOverrideDataTest, UploadWaitsWhileTheMaterialLoads)
{
	ResourceHandle_t slow = m_Materials.Get("materials/slow.zmat");
	AddResourceReference(slow);
	m_MaterialSystem.AddMaterial(slow);
	m_MaterialSystem.SetPendingSteps(slow, 3);
	m_MaterialSystem.SetInputSignature(slow, {rendertest::MakeSignatureEntry("PerVertexLighting", "TEXCOORD", 4)});
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(1, 0.0f);
	data.UpdateVertexBuffer(slow, 0, 0, "PerVertexLighting", vertices.data(), 1, nullptr);
	// The update itself drives the load: all three pending steps are used up before it returns,
	// and the buffer is there at once. A caller can therefore be held up for as long as the
	// material takes to load.
	EXPECT_EQ(m_MaterialSystem.GetLoadSteps(), 3);
	EXPECT_TRUE(data.GetVertexStreams()[0].HasBuffer());
	// Empties the list along with the buffers, while the material's reference is still held.
	data.ReleaseAllVertexStreams();
	EXPECT_EQ(data.GetVertexStreams().Count(), 0);
	ReleaseResourceReference(nullptr, slow);
}

TEST_F(ModelOverrideDataTest, RequestAndRecordFormsTakeTheirMaterialAndDescriptors)
{
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	// Two vertices of three floats, which gives the stride of 12 and the 24 uploaded bytes checked
	// below. The other forms take four floats for each vertex.
	const float three[6] = {1, 2, 3, 4, 5, 6};
	MeshAttribute_t attribute;
	attribute.m_AttributeName = "PerVertexLighting";
	attribute.m_nComponentCount = 3;
	ModelVertexBufferRequest_t request;
	request.m_pStreamName = "PerVertexLighting";
	request.m_hMaterial = m_hLit;
	request.m_nMeshIndex = 1;
	request.m_nDrawIndex = 2;
	request.m_nVertexCount = 2;
	request.m_nStride = 12;
	request.m_pVertexData = three;
	request.m_nAttributeCount = 1;
	request.m_pAttributes = &attribute;
	data.UpdateVertexBuffer(request, true);
	// Read from the list after the update, since this form returns no stream. It is the first one,
	// stored under mesh 1 and draw 2 from the request.
	const ModelVertexStream_t& requested = data.GetVertexStreams()[0];
	ASSERT_TRUE(requested.HasBuffer());
	EXPECT_EQ(m_Device.m_Sizes[requested.m_hVertexBuffer], std::make_pair(2, 12));
	EXPECT_EQ(m_Device.m_Uploads[requested.m_hVertexBuffer].size(), 24u);
	// The caller's descriptor is left as it was.
	EXPECT_STREQ(attribute.m_AttributeName.Get(), "PerVertexLighting");

	MeshMaterialDescription_t draw;
	draw.m_hMaterial = m_hLit;
	const std::vector<float> four = Vertices(2, 0.0f);
	// The material comes from the record, while mesh, draw and name are passed separately. The
	// record's own address doubles as the data key.
	data.UpdateVertexBuffer(draw, 1, 3, "PerVertexLighting", four.data(), 2, &draw);
	ASSERT_EQ(data.GetVertexStreams().Count(), 2);
	const ModelVertexStream_t& recorded = data.GetVertexStreams()[1];
	ASSERT_TRUE(recorded.HasBuffer());
	EXPECT_EQ(recorded.m_pDataKey, &draw);
	// The record form packs at full precision, the handle form does not; the draw flags come from the packer's
	// report of a lighting stream.
	ASSERT_EQ(m_Device.m_Layouts[recorded.m_hVertexBuffer].size(), 1u);
	EXPECT_EQ(m_Device.m_Layouts[recorded.m_hVertexBuffer][0].m_Format, uint32(RENDER_FORMAT_R32G32B32A32_FLOAT));
	data.UpdateVertexBuffer(m_hLit, 1, 4, "PerVertexLighting", four.data(), 2, nullptr);
	const ModelVertexStream_t& handled = data.GetVertexStreams()[2];
	EXPECT_NE(recorded.m_nFormatFlags, 0);
	// The two reports differ in which byte is set: the third for the full-precision stream, the
	// second for the half-float one. Both go through the model builder's conversion, so streams
	// and built models agree on the draw flags.
	const uint8 full[4] = {0, 0, 1, 0};
	const uint8 half[4] = {0, 1, 0, 0};
	EXPECT_EQ(recorded.m_nFormatFlags, CModelBuilder::VertexFormatFlagsToDrawFlags(full));
	EXPECT_EQ(handled.m_nFormatFlags, CModelBuilder::VertexFormatFlagsToDrawFlags(half));
}

TEST_F(ModelOverrideDataTest, ALayoutThePackerRefusesFallsBackToOneFourFloatNormal)
{
	// A request without attribute descriptors: the packer has nothing to lay out.
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(1, 0.0f);
	// Mesh, draw and attributes keep their defaults. The missing attributes are what make the
	// packer refuse, although material, stride and data are all usable.
	ModelVertexBufferRequest_t request;
	request.m_pStreamName = "PerVertexLighting";
	request.m_hMaterial = m_hLit;
	request.m_nVertexCount = 1;
	request.m_nStride = 16;
	request.m_pVertexData = vertices.data();
	data.UpdateVertexBuffer(request, true);
	const ModelVertexStream_t& stream = data.GetVertexStreams()[0];
	ASSERT_TRUE(stream.HasBuffer());
	const std::vector<InputLayoutElement_t>& layout = m_Device.m_Layouts[stream.m_hVertexBuffer];
	// The fallback describes one element of four 32-bit floats at offset 0, which fills the
	// 16-byte stride exactly. It takes its semantic from neither the stream's name nor the
	// material's signature.
	ASSERT_EQ(layout.size(), 1u);
	EXPECT_STREQ(layout[0].m_pSemanticName, "normal");
	EXPECT_EQ(layout[0].m_nSemanticIndex, 1);
	EXPECT_EQ(layout[0].m_Format, uint32(RENDER_FORMAT_R32G32B32A32_FLOAT));
	EXPECT_EQ(layout[0].m_nOffset, 0);
	EXPECT_EQ(layout[0].m_nSlot, 0);
	EXPECT_EQ(layout[0].m_nSlotType, 0);
}

// --- Remap table ---------------------------------------------------------------------------------------------------

TEST_F(ModelOverrideDataTest, RemapTableHoldsOneReferencePerHandleAndMapsByPosition)
{
	// Getting a handle from the test materials takes no reference, so the counts start at 0 and
	// each one seen below belongs to a remap table.
	ResourceHandle_t a = m_Materials.Get("materials/a.zmat");
	ResourceHandle_t b = m_Materials.Get("materials/b.zmat");
	ResourceHandle_t c = m_Materials.Get("materials/c.zmat");
	ResourceHandle_t x = m_Materials.Get("materials/x.zmat");
	ResourceHandle_t y = m_Materials.Get("materials/y.zmat");
	{
		MaterialRemapTable table;
		CUtlVector<ResourceHandle_t> replaced, replacements;
		replaced.AddToTail(a);
		replaced.AddToTail(b);
		replacements.AddToTail(x);
		replacements.AddToTail(y);
		// Takes over both lists, leaves the caller's empty, and holds one reference on each
		// handle, replaced and replacing alike.
		table.Set(replaced, replacements);
		EXPECT_EQ(replaced.Count(), 0);
		EXPECT_EQ(replacements.Count(), 0);
		EXPECT_EQ(table.GetCount(), 2);
		EXPECT_EQ(a->m_nRefCount.load(), 1);
		EXPECT_EQ(y->m_nRefCount.load(), 1);
		// b stands second among the replaced materials, so it maps to the second replacement, y. A
		// material that is not listed maps to itself, so callers can send any material through the
		// table.
		EXPECT_EQ(table.Remap(b), y);
		EXPECT_EQ(table.Remap(c), c);
		EXPECT_EQ(table.GetMaterial(1), y);
		EXPECT_EQ(table.GetMaterial(2), nullptr);
		EXPECT_EQ(table.GetMaterial(-1), nullptr);

		// Lists of different lengths keep the table and are emptied.
		replaced.AddToTail(c);
		// One replaced material against none, since the first Set emptied the replacements. The
		// refused list takes no reference on c.
		table.Set(replaced, replacements);
		EXPECT_EQ(replaced.Count(), 0);
		EXPECT_EQ(table.GetCount(), 2);
		EXPECT_EQ(c->m_nRefCount.load(), 0);

		MaterialRemapTable copy;
		copy.Assign(table);
		EXPECT_EQ(a->m_nRefCount.load(), 2);
		// Assigning a table to itself must leave its entries and counts alone. Releasing the old
		// references before taking the new ones could drop a material's last one.
		copy.Assign(copy);
		EXPECT_EQ(a->m_nRefCount.load(), 2);
		MaterialRemapTable empty;
		copy.Assign(empty);
		EXPECT_EQ(copy.GetCount(), 0);
		EXPECT_EQ(a->m_nRefCount.load(), 1);
	}
	EXPECT_EQ(a->m_nRefCount.load(), 0);
	EXPECT_EQ(x->m_nRefCount.load(), 0);
	// The count of a went 1, 2, 1, 0, so it reached zero once, when the first table was destroyed
	// at the end of the scope.
	EXPECT_EQ(m_Materials.GetLastReleaseCount("materials/a.zmat"), 1);
}

// --- Material groups ------------------------------------------------------------------------------------------------

class ModelOverrideMaterialGroupTest : public ModelOverrideDataTest
{
protected:
	void SetUp() override
	{
		ModelOverrideDataTest::SetUp();
		SetToolResourceSystem(&m_Resources);
		// One mesh with two draws, whose materials are m0_0 and m0_1. The "rusty" group names a
		// replacement for the first alone, which leaves the second to show what happens to a
		// material the group keeps.
		modeltest::TestModelDesc_t desc = modeltest::DescribeMeshes("models/crate.zmdl", {{3, 3}}, Vector(0, 0, 0),
			Vector(1, 1, 1));
		modeltest::AddReplacingMaterialGroup(desc, "rusty", {{"materials/m0_0.zmat", "materials/rust.zmat"}});
		m_pModel = modeltest::MakeTestModel(desc, m_Materials);
		m_Resources.Add("models/crate.zmdl", m_pModel.get(), true);
		modeltest::TestModelDesc_t bare = modeltest::DescribeMeshes("models/bare.zmdl", {}, Vector(0, 0, 0),
			Vector(1, 1, 1));
		// Its default group exists but lists no materials, so both lists for the remap come out
		// empty.
		bare.m_MaterialGroups.push_back({"default", {}});
		m_pBare = modeltest::MakeTestModel(bare, m_Materials);
		m_Resources.Add("models/bare.zmdl", m_pBare.get(), true);
	}
	void TearDown() override
	{
		// The resource system is taken down first, in the reverse order of SetUp.
		SetToolResourceSystem(nullptr);
		ModelOverrideDataTest::TearDown();
	}
	// A remap the table held before the group was set: m0_1 to x.
	static void Prefill(CModelOverrideData& data, modeltest::CTestMaterials& materials)
	{
		CUtlVector<ResourceHandle_t> replaced, replacements;
		replaced.AddToTail(materials.Get("materials/m0_1.zmat"));
		replacements.AddToTail(materials.Get("materials/x.zmat"));
		data.GetMaterialRemap().Set(replaced, replacements);
	}

	CTestToolResources m_Resources;
	// Members of this class are destroyed before those of the base fixture, so the models go while
	// m_Materials still exists.
	std::unique_ptr<CModel> m_pModel;
	std::unique_ptr<CModel> m_pBare;
};

TEST_F(ModelOverrideMaterialGroupTest, GroupReplacesTheDefaultGroupsMaterials)
{
	CModelOverrideData data(ModelName("models/crate.zmdl"));
	Prefill(data, m_Materials);
	data.SetMaterialGroup("RUSTY");
	// Both materials of the default group get an entry: m0_0 maps to rust and m0_1 to itself. The
	// earlier m0_1 to x entry is gone, so setting a group replaces the whole table and does not
	// merge into it.
	ASSERT_EQ(data.GetMaterialRemap().GetCount(), 2);
	EXPECT_EQ(data.GetMaterialRemap().Remap(m_Materials.Get("materials/m0_0.zmat")),
		m_Materials.Get("materials/rust.zmat"));
	EXPECT_EQ(data.GetMaterialRemap().Remap(m_Materials.Get("materials/m0_1.zmat")),
		m_Materials.Get("materials/m0_1.zmat"));
}

TEST_F(ModelOverrideMaterialGroupTest, CasesThatLeaveTheRemapAlone)
{
	const struct
	{
		const char* m_pModel;
		const char* m_pGroup;
		// Prefill puts in one entry, so 1 means the table was left alone and 0 that it was
		// replaced by an empty one.
		int32 m_nCountAfter;
	} cases[] = {
		{"models/crate.zmdl", "default", 1}, // group 0
		{"models/crate.zmdl", "unknown", 1}, // no replacements for two materials: lengths differ
		{"models/crate.zmdl", "", 1},
		{"models/crate.zmdl", nullptr, 1},
		{"models/missing.zmdl", "rusty", 1},
		{"materials/crate.zmat", "rusty", 1}, // not a model
		{"", "rusty", 1},
		{"models/bare.zmdl", "unknown", 0}, // group 0 lists none: the lists agree, the remap empties
	};
	for (const auto& c : cases)
	{
		CModelOverrideData data(ModelName(c.m_pModel));
		Prefill(data, m_Materials);
		data.SetMaterialGroup(c.m_pGroup);
		// A null group name is swapped for text because streaming a null char pointer is
		// undefined.
		EXPECT_EQ(data.GetMaterialRemap().GetCount(), c.m_nCountAfter) << c.m_pModel << " " << (c.m_pGroup ? c.m_pGroup : "(null)");
	}
}

// --- Draw nodes ----------------------------------------------------------------------------------------------------

TEST_F(ModelOverrideDataTest, StreamsBindToTheDrawNodeThatCoversTheirDraw)
{
	// The two ints serve just as distinct addresses. Nodes with the same mesh pointer belong to
	// one mesh, and the order in which new pointers appear in the chain gives the mesh its
	// ordinal.
	int meshA = 0, meshB = 0;
	// Nodes: mesh A group 1 with 2 draws (ordinal 0, draws 0-1), mesh A group 1 with 3 draws (ordinal 0, draws 2-4),
	// mesh B with 1 draw (ordinal 1, draw 0).
	SceneObjectDrawNode_t nodes[3];
	nodes[0] = {&nodes[1], &meshA, 1, 2, 0};
	nodes[1] = {&nodes[2], &meshA, 1, 3, 0};
	nodes[2] = {nullptr, &meshB, 1, 1, 0};
	CSceneObject object;
	object.m_nFlags2 = 0x2;
	object.m_pDrawNodes = nodes;

	CModelOverrideData data(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(1, 0.0f);
	data.UpdateVertexBuffer(m_hLit, 0, 3, "PerVertexLighting", vertices.data(), 1, nullptr);
	data.UpdateVertexBuffer(m_hLit, 1, 0, "PerVertexLighting", vertices.data(), 1, nullptr);
	data.UpdateVertexBuffer(m_hLit, 0, 9, "PerVertexLighting", vertices.data(), 1, nullptr); // no node covers it
	data.FindOrAddVertexStream(0, 0, "NoBuffer");
	// The first node of mesh A covers draws 0 and 1, so draw 3 lands in the second node, where it
	// is number 3 - 2 = 1. The stream for draw 9 lies past the mesh's five draws, and the last one
	// has no buffer; both are passed over.
	ApplyVertexStreams(&data, &object);

	const auto& calls = m_Scene.GetDrawNodeStreams();
	// There is one call for each node that has something to bind. The first node has no stream
	// with a buffer and so gets no call.
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].m_pNode, &nodes[1]);
	ASSERT_EQ(calls[0].m_Streams.size(), 1u);
	EXPECT_EQ(calls[0].m_Streams[0].m_nDrawIndex, 1);
	EXPECT_EQ(calls[0].m_Streams[0].m_hVertexBuffer, data.GetVertexStreams()[0].m_hVertexBuffer);
	EXPECT_EQ(calls[0].m_Streams[0].m_nStride, -1);
	EXPECT_EQ(calls[1].m_pNode, &nodes[2]);
	EXPECT_EQ(calls[1].m_Streams[0].m_nDrawIndex, 0);

	// Without the draw-node bit nothing is handed over.
	object.m_nFlags2 = 0;
	ApplyVertexStreams(&data, &object);
	// The count is still that of the first call, so the nodes were not touched even though the
	// object still points at them.
	EXPECT_EQ(m_Scene.GetDrawNodeStreams().size(), 2u);
	// The nodes are locals and not the object's to free, so the pointer is cleared before the
	// object is destroyed.
	object.m_pDrawNodes = nullptr;
}

TEST_F(ModelOverrideDataTest, StreamsOfSeveralOverridesCountOnceTheFirstKept)
{
	int mesh = 0;
	SceneObjectDrawNode_t node{nullptr, &mesh, 0, 2, 0};
	CSceneObject object;
	object.m_nFlags2 = 0x2;
	object.m_pDrawNodes = &node;
	CModelOverrideData placed(ModelName("models/crate.zmdl"));
	CModelOverrideData own(ModelName("models/crate.zmdl"));
	const std::vector<float> vertices = Vertices(1, 0.0f);
	placed.UpdateVertexBuffer(m_hLit, 0, 0, "PerVertexLighting", vertices.data(), 1, nullptr);
	own.UpdateVertexBuffer(m_hLit, 0, 0, "pervertexlighting", vertices.data(), 1, nullptr);
	own.UpdateVertexBuffer(m_hLit, 0, 1, "PerVertexLighting", vertices.data(), 1, nullptr);
	CUtlVector<const CModelOverrideData*> list;
	list.AddToTail(&placed);
	// A null entry is skipped, so a caller can pass an override that may be absent.
	list.AddToTail(nullptr);
	list.AddToTail(&own);
	// Order in the list decides. Both overrides have a stream for mesh 0, draw 0 and the same name
	// apart from case, so the one from placed is kept and the one from own dropped. Draw 1 exists
	// in own alone and is added.
	ApplyVertexStreamsOfAll(list, &object);
	const auto& calls = m_Scene.GetDrawNodeStreams();
	// The streams of all overrides are gathered before the node is set, so it receives both in a
	// single call.
	ASSERT_EQ(calls.size(), 1u);
	ASSERT_EQ(calls[0].m_Streams.size(), 2u);
	EXPECT_EQ(calls[0].m_Streams[0].m_hVertexBuffer, placed.GetVertexStreams()[0].m_hVertexBuffer);
	EXPECT_EQ(calls[0].m_Streams[1].m_nDrawIndex, 1);
	object.m_pDrawNodes = nullptr;
}
} // namespace

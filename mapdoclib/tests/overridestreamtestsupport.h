// Uploads of per-instance vertex streams in tests: the recording material system and the display-less device
// installed for the test, the materials of a model made loaded with a signature that reads the given streams, and
// the bytes of a stream's own buffer read back from the device.
#pragma once

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>

#include <rendertestsupport/renderservicesfixture.h>

#include <vector>

class CStreamUploadServices
{
public:
	// Without the scene system a document made while the services are installed makes no scene views, so the
	// services may go before the document.
	explicit CStreamUploadServices(bool sceneSystem = false) : m_Services(Options(sceneSystem)) {}

	// Every material of the model answers as loaded, reading the named streams.
	void AcceptMaterialsOf(const CModel& model, const std::vector<const char*>& streams)
	{
		std::vector<ShaderInputSignatureEntry_t> signature;
		for (const char* stream : streams)
			signature.push_back(rendertest::MakeSignatureEntry(stream, "TEXCOORD", 4));
		CUtlVector<ResourceHandle_t> materials;
		model.GetAllMaterials(materials);
		for (ResourceHandle_t material : materials)
		{
			m_Services.Materials().AddMaterial(material);
			m_Services.Materials().SetInputSignature(material, signature);
		}
	}

	// The bytes of the stream's own buffer; empty without such a stream or buffer.
	std::vector<uint8> ReadStream(const CModelOverrideData& data, int32 mesh, int32 draw, const char* name)
	{
		const int32 index = data.FindVertexStream(mesh, draw, name);
		IRenderDevice* device = m_Services.Device();
		RenderBufferDesc_t desc;
		if (index < 0 || !device || !device->GetBufferDesc(data.GetVertexStreams()[index].m_hVertexBuffer, desc))
			return {};
		std::vector<uint8> bytes(size_t(desc.m_nElementCount) * size_t(desc.m_nElementSize));
		if (!device->ReadBuffer(data.GetVertexStreams()[index].m_hVertexBuffer, 0, bytes.data(), bytes.size()))
			return {};
		return bytes;
	}

	rendertest::CScopedRenderServices m_Services;

private:
	static rendertest::CScopedRenderServices::Options_t Options(bool sceneSystem)
	{
		rendertest::CScopedRenderServices::Options_t options;
		options.m_bSceneSystem = sceneSystem;
		return options;
	}
};

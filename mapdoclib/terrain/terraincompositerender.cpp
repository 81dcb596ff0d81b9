// The composite terrain layer's update: the render target, the parameters of the draw, the draw on the render device
// and the read-back that serves the layer's values.
#include <mapdoclib/terrain/terraincomposite.h>

#include "../nodes/mapdoclog.h"

#include <appframework/interfaces.h>
#include <bitmap/imageformat.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <plinth2/rendercontextptr.h>
#include <plinth2/rendersystem.h>

#include <climits>
#include <cstring>

namespace
{
// Brings a composite layer up to date on the graphics device and copies the result into m_Pixels.
// An update first replaces the render target if its size or format no longer fits, then gathers
// parameters, submits the draw and reads the texture back, in that order, since each step uses
// what the one before left. Changed regions are reported last, and that happens even without a
// device. The placeholder texture for unconnected inputs is made on first need and kept until
// ReleaseDefaultTexture.
IRenderDevice* CompositeRenderDevice()
{
	// The lookup gives the address of a pointer, so a device can be absent in two ways: no slot at
	// all, or a slot that holds null.
	void** slot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
	return slot ? static_cast<IRenderDevice*>(*slot) : nullptr;
}
} // namespace

void CMapTerrainLayerComposite::ReleaseDefaultTexture()
{
	if (m_hDefaultTexture == RENDER_TEXTURE_HANDLE_INVALID)
		return;
	if (IRenderDevice* device = CompositeRenderDevice())
		device->ReleaseTexture(m_hDefaultTexture);
	// The handle is forgotten even when no device was there to release it, so the next need
	// creates a new texture.
	m_hDefaultTexture = RENDER_TEXTURE_HANDLE_INVALID;
}

// Appends to the list without clearing it: the attributes in record order, then the height scale
// and the layer size. A member absent from the table is sent as zero, or as opaque black for a
// color; the record's own default is not consulted here.
void CMapTerrainLayerComposite::FillRenderParameters(CUtlVector<CompositeRenderParam_t>* out)
{
	for (CCompositeShaderAttribute* record : m_Attributes)
	{
		CompositeRenderParam_t param;
		param.m_nToken = record->m_nNameToken;
		KeyValues3* member = m_ShaderAttributes.IsTable() ? m_ShaderAttributes.FindMemberNoHint(record->GetName()) : nullptr;
		switch (record->m_nKind)
		{
		case COMPOSITE_ATTR_TEXTURE:
		{
			param.m_nKind = CompositeRenderParam_t::TEXTURE;
			ITerrainDataSource* source = record->m_Input.GetSourceOutput();
			if (source)
				param.m_hTexture = source->GetTexture();
			else
			{
				IRenderDevice* device = CompositeRenderDevice();
				// One placeholder serves every unconnected input of the layer. Without a device
				// the handle stays invalid and is passed on like that.
				if (m_hDefaultTexture == RENDER_TEXTURE_HANDLE_INVALID && device)
				{
					RenderTextureCreateDesc_t desc;
					desc.m_nWidth = 4;
					desc.m_nHeight = 4;
					desc.m_Format = IMAGE_FORMAT_R32F;
					m_hDefaultTexture =
						device->CreateTexture2D("terrain_composite_default_texture", desc, nullptr, IMAGE_FORMAT_R32F, 0);
				}
				param.m_hTexture = m_hDefaultTexture;
			}
			break;
		}
		case COMPOSITE_ATTR_FLOAT:
		{
			// A single value is spread over the whole vector, so 0.5 goes out as (0.5, 0.5, 0.5,
			// 0.5).
			const float v = member ? member->GetFloat(0.0f) : 0.0f;
			for (float& c : param.m_Vector)
				c = v;
			break;
		}
		case COMPOSITE_ATTR_FLOAT2:
		case COMPOSITE_ATTR_FLOAT3:
		case COMPOSITE_ATTR_FLOAT4:
		{
			const int n = member && member->IsArray() ? member->GetArrayElementCount() : 0;
			// The loop is bounded by the vector and by the stored array. With a short array, the
			// remaining components keep what the parameter was constructed with.
			for (int c = 0; c < 4 && c < n; ++c)
				param.m_Vector[c] = member->GetArrayElement(c)->GetFloat(0.0f);
			break;
		}
		case COMPOSITE_ATTR_COLOR:
		case COMPOSITE_ATTR_COLOR_ALPHA:
		{
			const Color color = member ? member->GetColor(Color(0, 0, 0, 255)) : Color(0, 0, 0, 255);
			// Bytes are scaled to the 0 to 1 range, so 51 becomes 0.2.
			param.m_Vector[0] = color.r() / 255.0f;
			param.m_Vector[1] = color.g() / 255.0f;
			param.m_Vector[2] = color.b() / 255.0f;
			// Without an alpha channel the fourth component is fixed at 1, whatever alpha the
			// stored color carries.
			param.m_Vector[3] = record->m_nKind == COMPOSITE_ATTR_COLOR ? 1.0f : color.a() / 255.0f;
			break;
		}
		case COMPOSITE_ATTR_INT:
			param.m_nKind = CompositeRenderParam_t::INT;
			param.m_nInt = member ? member->GetInt32(0) : 0;
			break;
		case COMPOSITE_ATTR_BOOL:
			param.m_nKind = CompositeRenderParam_t::INT;
			param.m_nInt = member && member->GetBool(false) ? 1 : 0;
			break;
		// This continues the outer loop and so skips the append below: a raw attribute produces no
		// parameter.
		default: continue;
		}
		out->AddToTail(param);
	}
	const float h = GetTerrainHeightScale();
	CompositeRenderParam_t height;
	height.m_nToken = kCompositeParamHeightScaleToken;
	height.m_Vector[0] = height.m_Vector[1] = height.m_Vector[2] = h;
	out->AddToTail(height);
	CompositeRenderParam_t size;
	size.m_nToken = kCompositeParamLayerSizeToken;
	size.m_Vector[0] = GetSize().x;
	size.m_Vector[1] = GetSize().y;
	out->AddToTail(size);
}

bool CMapTerrainLayerComposite::RenderComposite(IRenderDevice* device, RenderTextureHandle_t target)
{
	if (!device || target == RENDER_TEXTURE_HANDLE_INVALID)
		return false;
	if (!device->QueryCapability(RENDER_CAPABILITY_DRAW_MATERIALS))
	{
		// Updates recur, so the flag limits the warning to one per layer object.
		if (!m_bWarnedNoMaterialDrawing)
		{
			Log_Warning(GetMapDocLogChannel(),
				"Composite layer \"%s\": the render device cannot draw materials; the layer's values stay zero\n",
				GetDisplayName());
			m_bWarnedNoMaterialDrawing = true;
		}
		return false;
	}
	CRenderContextPtr context(0, device, nullptr, "CTextureCompositor::RenderComposite(401): ");
	if (!context.Get())
		return false;
	context->BindRenderTarget(target);
	RenderTextureCreateDesc_t desc;
	device->GetTextureDesc(target, desc);
	// The viewport comes from the target's own description, so it covers the real texture even if
	// the layer's sample counts differ.
	context->SetViewport(0.0f, 0.0f, float(desc.m_nWidth), float(desc.m_nHeight), 0.0f, 1.0f);
	// The device draws the bound material over the whole target when the context is submitted.
	context->Submit();
	context->BindRenderTarget(RENDER_TEXTURE_HANDLE_INVALID);
	return m_bHasMaterial;
}

void CMapTerrainLayerComposite::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
	const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions)
{
	IRenderDevice* device = CompositeRenderDevice();
	const int width = GetNumSamplePointsX();
	const int height = GetNumSamplePointsY();
	const ImageFormat format = GetTextureFormat();
	if (device && width > 0 && height > 0 && TextureNeedsRebuild(width, height, format))
	{
		CUtlString name;
		GetTextureName(&name);
		const RenderTextureHandle_t target = device->CreateRenderTarget(name.Get(), width, height, format);
		SetTexture(target);
		// SetTexture keeps a reference of its own; the one handed out with the new target goes.
		if (target != RENDER_TEXTURE_HANDLE_INVALID)
			device->ReleaseTexture(target);
	}
	if (device && GetTexture() != RENDER_TEXTURE_HANDLE_INVALID)
	{
		CUtlVector<CompositeRenderParam_t> params;
		FillRenderParameters(&params);
		RenderComposite(device, GetTexture());

		const ImageFormat dataFormat = GetTextureDataFormat();
		const ImageFormatInfo_t* info = ImageLoader::ImageFormatInfo(dataFormat);
		// An unknown format counts as 0 bytes, which fails the test below and skips the read-back.
		const int bytesPerTexel = info ? info->m_nNumBytes : 0;
		if (width > 0 && height > 0 && bytesPerTexel >= 4 && bytesPerTexel <= 16)
		{
			// The count is in 4-byte units, not texels: 512 x 512 at 16 bytes each gives 262144 *
			// 4 = 1048576. It is computed in 64 bits so that a huge layer is caught by the INT_MAX
			// test and does not wrap before it.
			const int64 count = int64(width) * height * (bytesPerTexel / 4);
			if (count <= int64(INT_MAX))
			{
				m_Pixels.SetCount(int(count));
				// A failed read must not leave old or undefined values in the buffer, so it is
				// zeroed.
				if (!device->ReadTexture(GetTexture(), dataFormat, m_Pixels.Base(), uint64(count) * 4u))
					std::memset(m_Pixels.Base(), 0, size_t(count) * 4u);
			}
		}
	}
	// A change of the whole layer makes the regions of the single sources redundant. The flag is
	// cleared once reported, so the next update goes back to partial regions.
	if (m_bWholeLayerChanged)
	{
		TerrainRegion_t whole;
		GetLayerBox(&whole.m_vMins, &whole.m_vMaxs);
		outRegions->AddToTail(whole);
		m_bWholeLayerChanged = false;
	}
	else if (sourceRecords)
		CollectChangedRegions(*sourceRecords, outRegions);
}

// Writes one 160 x 160 PNG per definition of a transform library into a folder: the transform preview of a
// world with a single iterator that holds the variation with its default parameters. PNG files of the folder
// that name no definition are removed, so the folder holds exactly the library's set.
//
//     write_transform_thumbs <transform library> <Virel standard library> <output folder>
//
// Exits with 1, naming the definition, when a variation does not build or a file cannot be written.

#include "lang/frontend/BaseException.h"
#include "lang/vm/VirtualMachine.h"
#include "render/IfsCodeGenerator.h"
#include "render/TransformPreview.h"
#include "utils/Exception.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeIterator.h"

#include <QDir>
#include <QImage>
#include <QSaveFile>

#include <iostream>
#include <set>

using namespace Nebulith;

namespace
{

WorldNodeIFSRef oneVariationWorld(const WorldNodeTransformDef& def)
{
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(def.name);
	v->variation_name = new WorldNodeString("variation_name", def.name);
	for(const WorldNodeRef& p : def.input_params->children)
		v->params.push_back(p->clone());
	WorldNodeIteratorRef it = new WorldNodeIterator("Iterator 1");
	it->transform = new WorldNodeFlam3Transform("flam3 transform");
	it->transform->transforms->addChild(v);
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	ifs->iterators->addChild(it);
	ifs->updateAnimation(ifs->makeAnimationContext(0.f));
	return ifs;
}

bool writePNG(const Bitmap& bitmap, const QString& path)
{
	const QImage image(bitmap.getData(), int(bitmap.getWidth()), int(bitmap.getHeight()), QImage::Format_ARGB32);
	QSaveFile file(path);
	return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
	if(argc != 4)
	{
		std::cerr << "Usage: write_transform_thumbs <transform library> <Virel standard library> <output folder>" << std::endl;
		return 1;
	}
	try
	{
		const TransformRegistryRef library = new TransformRegistry(argv[1]);
		const Virel::SourceBufferRef stdlib = Virel::SourceBuffer::loadFromDisk(argv[2]);
		const QString folder = QString::fromLocal8Bit(argv[3]);
		if(!QDir().mkpath(folder))
		{
			std::cerr << "Could not create " << argv[3] << std::endl;
			return 1;
		}
		Virel::VirtualMachine::init();

		std::set<QString> written;
		IfsCodeGenerator generator;
		TransformPreviewState state;
		Bitmap bitmap;
		for(const auto& entry : library->definitions_by_name)
		{
			const WorldNodeIFSRef ifs = oneVariationWorld(*entry.second);
			try
			{
				generator.build(ifs, *library, stdlib);
			}
			catch(Virel::BaseException& e)
			{
				std::cerr << "Transform '" << entry.first << "' does not build: " << e.what() << std::endl;
				return 1;
			}
			if(!generator.packInputData(ifs))
			{
				std::cerr << "Transform '" << entry.first << "' could not be packed" << std::endl;
				return 1;
			}
			renderTransformPreview(generator, 0, 1, 0, state, bitmap);
			const QString name = QString::fromStdString(entry.first) + ".png";
			if(bitmap.getWidth() != TRANSFORM_PREVIEW_SIZE || !writePNG(bitmap, folder + "/" + name))
			{
				std::cerr << "Could not write the picture of '" << entry.first << "'" << std::endl;
				return 1;
			}
			written.insert(name);
		}
		for(const QString& stale : QDir(folder).entryList({ "*.png" }, QDir::Files))
			if(written.count(stale) == 0)
				QFile::remove(folder + "/" + stale);
	}
	catch(Lumerin::Exception& e)
	{
		std::cerr << e.what() << std::endl;
		return 1;
	}
	catch(Virel::BaseException& e)
	{
		std::cerr << e.what() << std::endl;
		return 1;
	}
	return 0;
}

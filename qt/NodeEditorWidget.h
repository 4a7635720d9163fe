#pragma once

#include "render/TransformPreview.h"
#include "utils/Bitmap.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeIFS.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Nebulith
{
class IfsCodeGenerator;
}
class BaseNodeEditorWidget;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSettings;
class TransformBrowserWindow;
class TransformThumbnailCache;
class TransformTypeWidget;
class WorldGraphTreeWidget;

/// The world editor's form of the selected node: a name field and one editor per editable value, chosen by the
/// node's type; for a variation also its transform type (combo box and browser) and its preview. A type change
/// keeps the parameters of the type left, per type name, so that switching back restores them.
class NodeEditorWidget : public QWidget
{
	Q_OBJECT

public:
	explicit NodeEditorWidget(QWidget* parent = nullptr);
	~NodeEditorWidget() override;

	/// Fills the type combo box with the library's type names in byte order.
	void setTransformLibrary(const Nebulith::TransformRegistryRef& library);
	/// Shows the node of the world; nothing happens unless both are given.
	void setNode(const Nebulith::WorldNodeRef& node, const Nebulith::WorldNodeIFSRef& world);
	/// Removes the form (its widgets are deleted later, with their signals blocked); node and world stay.
	void clearForm();
	/// For a new world: clears the form and forgets the node, the world and the time.
	void reset();
	/// Brings the editors' nodes to the current time and lets the editors re-read them, emitting nothing.
	void refreshEditors();
	/// Shows the preview of the shown variation when the compiled world holds it.
	void updatePreview();

	const Nebulith::WorldNodeRef& getNode() const { return node; }
	const std::vector<BaseNodeEditorWidget*>& getEditors() const { return editors; }
	QWidget* getContent() const { return content; }
	QLineEdit* getNameField() const { return name_field; }
	TransformTypeWidget* getTypeWidget() const { return type_widget; }
	TransformBrowserWindow* getTransformBrowser() const { return transform_browser; }
	const Bitmap* getPreviewImage() const { return preview_image.get(); }

	Nebulith::IfsCodeGenerator* code_generator = nullptr;
	QSettings* settings = nullptr;
	TransformThumbnailCache* thumbnail_cache = nullptr;
	WorldGraphTreeWidget* tree = nullptr;

signals:
	void paramsUpdatedSignal(bool finished = true);
	void rebuildNeededSignal();

public slots:
	void paramsUpdatedSlot(bool finished);
	void timeChanged(double t);
	void on_transformTypeComboBox_currentIndexChanged(int index);
	void nodeNameEdited(const QString& text);
	void transformBrowseButtonPressed();
	void transformBrowserTransformSelected(const std::string& type_name);

private slots:
	void nodeNameEditingFinished();

private:
	void buildForm();
	Nebulith::AnimationContext animationContext() const;
	/// True when the shown node is a variation of the shown world.
	bool showsVariationOfWorld() const;
	void setItemText(Nebulith::WorldNode* node, const std::string& text);
	void hidePreview();
	template <class T>
	T* addEditor(T* editor, bool rebuild_too);

	Nebulith::TransformRegistryRef transform_library;
	Nebulith::WorldNodeRef node;
	Nebulith::WorldNodeIFSRef world;
	double time = 0;
	QScrollArea* scroll_area;
	QWidget* content;
	QWidget* name_row = nullptr;
	QLabel* name_label = nullptr;
	QLineEdit* name_field = nullptr;
	TransformTypeWidget* type_widget;
	std::vector<BaseNodeEditorWidget*> editors;
	TransformBrowserWindow* transform_browser = nullptr;
	std::unique_ptr<Bitmap> preview_image;
	Nebulith::TransformPreviewState preview_state;
	std::map<std::string, Nebulith::WorldNodeRef> remembered_variations;
	bool rename_pending = false; // Typed since the last report.
};

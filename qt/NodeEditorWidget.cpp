/*
 * Builds the form of one node and keeps form, node and preview in step. setNode stores the node
 * and its world, then buildForm picks editors by node type and wires them: value edits leave as
 * paramsUpdatedSignal, changes of structure as rebuildNeededSignal. timeChanged re-evaluates the
 * node and lets the editors re-read it silently. The preview is drawn from the compiled iterators
 * of code_generator, so updatePreview first checks that they match the world shown. type_widget is
 * made once and moved in and out of the form, while the other form widgets are made anew by each
 * build.
 */
#include "qt/NodeEditorWidget.h"

#include "qt/Affine2NodeEditorWidget.h"
#include "qt/CurveEditorWidget.h"
#include "qt/Flam3TransformNodeEditorWidget.h"
#include "qt/RealNodeEditorWidget.h"
#include "qt/TransformBrowserWindow.h"
#include "qt/TransformTypeWidget.h"
#include "qt/Vec2NodeEditorWidget.h"
#include "qt/WeightsSelectorNodeEditorWidget.h"
#include "qt/WorldGraphTreeWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "render/IfsCodeGenerator.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/QtUtils.h"
#include "utils/StringUtils.h"
#include "world/WorldNodeIterator.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace Nebulith;

namespace
{

const double BIG = 10000000.0;
const double INF = std::numeric_limits<double>::infinity();

// The tool tip of a variation parameter: its notes, then the bounds the definition gives.
std::string paramToolTip(const WorldNodeReal& def_param)
{
	std::string tip = def_param.notes;
	// An infinite bound stands for no bound and gets no line. The newline is put in only after
	// existing text, so without notes the tip starts directly with "Min: " or "Max: ".
	if(def_param.minval != -INF)
		tip += (tip.empty() ? "" : "\n") + std::string("Min: ") + toString(def_param.minval);
	if(def_param.maxval != INF)
		tip += (tip.empty() ? "" : "\n") + std::string("Max: ") + toString(def_param.maxval);
	return tip;
}

// Where a variation sits in a transform: stage 0 pre, 1 main, 2 post, and its position there.
bool findInTransform(const WorldNodeFlam3Transform* transform, const WorldNode* variation, int& stage, int& index)
{
	if(!transform)
		return false;
	// The array order is the stage number. The variation is matched by address, so an equal copy
	// does not count: the second child of post_transforms gives stage 2, index 1. stage and index
	// are written only on a hit, which lets a caller search several transforms with the same two
	// variables.
	const WorldNodeList* lists[3] = { transform->pre_transforms.getPointer(), transform->transforms.getPointer(),
		transform->post_transforms.getPointer() };
	for(int s = 0; s < 3; ++s)
		if(lists[s])
			for(size_t i = 0; i < lists[s]->children.size(); ++i)
				if(lists[s]->children[i].getPointer() == variation)
				{
					stage = s;
					index = int(i);
					return true;
				}
	return false;
}

// Counts the world's variations in one stage, a null list counting as zero. updatePreview compares
// it with compiledListSize to notice a world that has changed since it was compiled.
size_t listSize(const WorldNodeFlam3Transform& transform, int stage)
{
	const WorldNodeListRef& list = stage == 0 ? transform.pre_transforms : (stage == 1 ? transform.transforms : transform.post_transforms);
	return list.isNull() ? 0 : list->children.size();
}

// Uses the same stage numbers as listSize, which the comparison of the two relies on.
size_t compiledListSize(const CompiledIterator& iter, int stage)
{
	return (stage == 0 ? iter.pre_variations : (stage == 1 ? iter.variations : iter.post_variations)).size();
}

} // namespace

NodeEditorWidget::NodeEditorWidget(QWidget* parent) : QWidget(parent)
{
	QVBoxLayout* layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	scroll_area = new QScrollArea(this);
	scroll_area->setFrameShape(QFrame::NoFrame);
	scroll_area->setWidgetResizable(true);
	layout->addWidget(scroll_area);
	content = new QWidget();
	QVBoxLayout* content_layout = new QVBoxLayout(content);
	content_layout->setContentsMargins(0, 0, 0, 0);
	scroll_area->setWidget(content);

	// Created without a parent and kept as long as this widget: buildForm puts it into the
	// content's layout for a variation, and clearForm takes it out and hides it instead of
	// deleting it.
	type_widget = new TransformTypeWidget();
	connect(type_widget->typeComboBox, SIGNAL(currentIndexChanged(int)), this,
		SLOT(on_transformTypeComboBox_currentIndexChanged(int)));
	connect(type_widget->browsePushButton, SIGNAL(clicked()), this, SLOT(transformBrowseButtonPressed()));
	type_widget->previewLabel->setText("");
}

NodeEditorWidget::~NodeEditorWidget()
{
	delete type_widget; // Before Qt deletes the content it may sit in.
	// The browser is created with no parent passed, so it is deleted here. The pointer is still
	// null when the browser was never opened, which delete accepts.
	delete transform_browser;
}

void NodeEditorWidget::setTransformLibrary(const TransformRegistryRef& library)
{
	transform_library = library;
	// Filling an empty combo box selects its first entry. Unblocked, that would reach the type
	// change handler and turn the variation shown into the first type of the library.
	QSignalBlocker blocker(type_widget->typeComboBox);
	type_widget->typeComboBox->clear();
	if(library.nonNull())
		for(const auto& entry : library->definitions_by_name)
			type_widget->typeComboBox->addItem(toQString(entry.first));
}

void NodeEditorWidget::setNode(const WorldNodeRef& node_, const WorldNodeIFSRef& world_)
{
	if(node_.isNull() || world_.isNull())
		return;
	node = node_;
	world = world_;
	buildForm();
	updatePreview();
}

void NodeEditorWidget::clearForm()
{
	QLayout* layout = content->layout();
	// takeAt gives up the layout item but leaves its widget alone, so the two are handled
	// separately. deleteLater keeps a widget alive until control is back in the event loop, which
	// matters when the clear is reached from one of that widget's own signals.
	while(QLayoutItem* item = layout->takeAt(0))
	{
		if(QWidget* widget = item->widget())
		{
			if(widget == type_widget)
				type_widget->hide();
			else
			{
				// Blocked before hide(), because a line edit that loses the focus emits
				// editingFinished, and that would run nodeNameEditingFinished in the middle of the
				// clear.
				widget->blockSignals(true);
				widget->hide();
				widget->deleteLater();
			}
		}
		delete item;
	}
	// These pointers refer to widgets now waiting for deletion. Emptying the list keeps
	// refreshEditors from calling into them.
	editors.clear();
	name_row = nullptr;
	name_label = nullptr;
	name_field = nullptr;
}

void NodeEditorWidget::reset()
{
	clearForm();
	node = WorldNodeRef();
	world = WorldNodeIFSRef();
	time = 0;
	// Dropped without a report, unlike in buildForm, so that the next node's form does not
	// announce a rename made in the old world.
	rename_pending = false;
}

AnimationContext NodeEditorWidget::animationContext() const
{
	return world.nonNull() ? world->makeAnimationContext(float(time)) : AnimationContext();
}

void NodeEditorWidget::refreshEditors()
{
	// Two levels are blocked: this object, so that nothing passed on from inside leaves as an
	// edit, and each editor while it is written to. The node's animation is updated before the
	// loop because the editors read their values after it.
	QSignalBlocker blocker(this);
	const AnimationContext context = animationContext();
	if(node.nonNull())
		node->updateAnimation(context);
	for(BaseNodeEditorWidget* editor : editors)
	{
		QSignalBlocker editor_blocker(editor);
		editor->updateFromNode(context);
	}
}

void NodeEditorWidget::timeChanged(double t)
{
	time = t;
	refreshEditors();
}

void NodeEditorWidget::paramsUpdatedSlot(bool finished)
{
	// Emitted before the preview is drawn, so that directly connected listeners have already taken
	// in the new value.
	emit paramsUpdatedSignal(finished);
	updatePreview();
}

// Puts an editor into the layout and into the list that refreshEditors walks, and returns it with
// its own type so that callers can set captions and steps. The connections go by signal name and
// are checked only at run time: T must have valueChanged(bool), and rebuildNeeded() when
// rebuild_too is set. The camera's rows pass false and report value changes only.
template <class T>
T* NodeEditorWidget::addEditor(T* editor, bool rebuild_too)
{
	content->layout()->addWidget(editor);
	editors.push_back(editor);
	connect(editor, SIGNAL(valueChanged(bool)), this, SLOT(paramsUpdatedSlot(bool)));
	if(rebuild_too)
		connect(editor, SIGNAL(rebuildNeeded()), this, SIGNAL(rebuildNeededSignal()));
	return editor;
}

void NodeEditorWidget::buildForm()
{
	// A rename typed into the old form is reported before the form goes.
	if(rename_pending)
		nodeNameEditingFinished();

	const int32_t type = node->getType();
	// Hidden until the new rows are complete, so that no half-built form is painted; shown again
	// at the end.
	content->hide();
	clearForm();
	QLayout* layout = content->layout();
	const AnimationContext context = animationContext();

	name_row = new QWidget();
	QHBoxLayout* row_layout = new QHBoxLayout(name_row);
	row_layout->setContentsMargins(0, 0, 0, 0);
	name_label = new QLabel("Name:", name_row);
	name_field = new QLineEdit(toQString(node->name), name_row);
	// A list is read back by its name (transforms, per_iterator_weights, ...): renamed, it would be lost.
	name_field->setReadOnly(type == WORLD_NODE_LIST_TYPE);
	row_layout->addWidget(name_label);
	row_layout->addWidget(name_field);
	// textEdited comes from the user's typing and not from setText, so filling the field never
	// counts as a rename. editingFinished follows on Return or loss of focus and closes the
	// rename.
	connect(name_field, SIGNAL(textEdited(const QString&)), this, SLOT(nodeNameEdited(const QString&)));
	connect(name_field, SIGNAL(editingFinished()), this, SLOT(nodeNameEditingFinished()));
	layout->addWidget(name_row);

	if(type == WORLD_NODE_FLAM3_VARIATION_TYPE)
	{
		WorldNodeFlam3Variation& variation = static_cast<WorldNodeFlam3Variation&>(*node);
		{
			// Without the blocker, showing a variation of another type would run the type change
			// handler from within this build. A type the library lacks gives index -1, which
			// leaves nothing selected.
			QSignalBlocker blocker(type_widget->typeComboBox);
			type_widget->typeComboBox->setCurrentIndex(
				type_widget->typeComboBox->findText(toQString(variation.variationName()), Qt::MatchExactly | Qt::MatchCaseSensitive));
		}
		layout->addWidget(type_widget);
		type_widget->show();

		// The definition supplies only bounds and tool tips; the values come from the variation's
		// own params. When the type or the parameter is unknown, the row still appears, unbounded
		// and without a tip.
		const WorldNodeTransformDef* def = transform_library.nonNull() ? transform_library->find(variation.variationName()) : nullptr;
		for(const WorldNodeRef& param : variation.params)
		{
			if(param.isNull() || param->getType() != WORLD_NODE_REAL_TYPE)
				continue;
			const WorldNodeRealRef def_param = def ? def->findInputParam(param->name) : WorldNodeRealRef();
			addEditor(new RealNodeEditorWidget(param, world, context, def_param.nonNull() ? def_param->minval : -INF,
				def_param.nonNull() ? def_param->maxval : INF, def_param.nonNull() ? paramToolTip(*def_param) : std::string()), true);
		}
	}
	else
		type_widget->hide();

	// A variation already has its editors and ends in the default branch. So does a list, whose
	// form is the name row alone.
	switch(type)
	{
	case WORLD_NODE_REAL_TYPE:
	{
		const WorldNodeReal& real = static_cast<const WorldNodeReal&>(*node);
		addEditor(new RealNodeEditorWidget(node, world, context, real.minval, real.maxval, std::string()), true);
		break;
	}
	case WORLD_NODE_VEC2_TYPE:
		addEditor(new Vec2NodeEditorWidget(node, world), true);
		break;
	case WORLD_NODE_AFFINE2_TYPE:
		addEditor(new Affine2NodeEditorWidget(node, world, context), true)->updateFromNode(context);
		break;
	case WORLD_NODE_CURVE_TYPE:
	{
		CurveEditorWidget* curve_editor = new CurveEditorWidget();
		curve_editor->setCurve(node.downcast<WorldNodeCurve>(), true);
		// The curve editor is not entered in editors, so refreshEditors and timeChanged leave it
		// as it is.
		layout->addWidget(curve_editor);
		connect(curve_editor, SIGNAL(curveUpdated(bool)), this, SLOT(paramsUpdatedSlot(bool)));
		// Added or removed knots change what the compiled world packs: a rebuild, not a value update.
		connect(curve_editor, SIGNAL(curveUpdatedWithNumKnotsChanged()), this, SIGNAL(rebuildNeededSignal()));
		break;
	}
	case WORLD_NODE_FLAM3_TRANSFORM_TYPE:
	{
		// Wired by hand because this editor's signal is called rebuildNeededSignal, a name
		// addEditor does not connect.
		Flam3TransformNodeEditorWidget* editor = new Flam3TransformNodeEditorWidget(node, tree);
		layout->addWidget(editor);
		editors.push_back(editor);
		connect(editor, SIGNAL(valueChanged(bool)), this, SLOT(paramsUpdatedSlot(bool)));
		connect(editor, SIGNAL(rebuildNeededSignal()), this, SIGNAL(rebuildNeededSignal()));
		break;
	}
	case WORLD_NODE_FLAM3_SHADER_TYPE:
	{
		const WorldNodeFlam3Shader& shader = static_cast<const WorldNodeFlam3Shader&>(*node);
		// Each row holds a reference to the shader's own member, not a copy. That is what lets the
		// address comparison below pick out the palette row for its finer step of 0.01.
		const struct
		{
			const WorldNodeRealRef& param;
			const char* caption;
		} rows[] = { { shader.palette_index, "Palette location" }, { shader.blend_speed, "Blend speed" },
			{ shader.opacity, "Opacity" } };
		for(const auto& row : rows)
		{
			RealNodeEditorWidget* editor = addEditor(new RealNodeEditorWidget(row.param, world, context, -BIG, BIG, std::string()), true);
			editor->label->setText(row.caption);
			if(&row.param == &shader.palette_index)
				editor->spin_box->setSingleStep(0.01);
		}
		break;
	}
	case WORLD_NODE_WEIGHTS_SELECTOR_TYPE:
		// A weight that gets a curve changes the packed layout: its rebuild report is passed on too.
		addEditor(new WeightsSelectorNodeEditorWidget(node, world, context), true);
		break;
	case WORLD_NODE_CAMERA_TYPE:
	{
		const WorldNodeCamera& camera = static_cast<const WorldNodeCamera&>(*node);
		Vec2NodeEditorWidget* pos = addEditor(new Vec2NodeEditorWidget(camera.pos, world), false);
		pos->label->setText("Position");
		pos->x_spin_box->setSingleStep(0.05);
		pos->y_spin_box->setSingleStep(0.05);
		RealNodeEditorWidget* rotate = addEditor(new RealNodeEditorWidget(camera.rotate, world, context, -BIG, BIG, std::string()), false);
		rotate->label->setText("Rotation angle");
		rotate->spin_box->setSingleStep(1.0);
		RealNodeEditorWidget* width = addEditor(new RealNodeEditorWidget(camera.sensor_width, world, context, -BIG, BIG, std::string()), false);
		width->label->setText("Sensor width");
		width->spin_box->setSingleStep(0.05);
		break;
	}
	case WORLD_NODE_ITERATOR_TYPE:
	{
		const WorldNodeIterator& iterator = static_cast<const WorldNodeIterator&>(*node);
		addEditor(new RealNodeEditorWidget(iterator.time_scale, world, context, 0, 1000000.0, std::string()), true)
			->label->setText("Time scale");
		break;
	}
	default:
		break;
	}

	content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
	content->show();
}

// The form keeps its own reference to the node, so the node can still be shown after it has left
// the world. The lookup in the world's subtree tells the two cases apart before a type change.
bool NodeEditorWidget::showsVariationOfWorld() const
{
	return node.nonNull() && world.nonNull() && node->getType() == WORLD_NODE_FLAM3_VARIATION_TYPE &&
		world->subtreeIndexOf(node.getPointer()) >= 0;
}

void NodeEditorWidget::setItemText(WorldNode* n, const std::string& text)
{
	if(tree)
		if(QTreeWidgetItem* item = tree->findItem(n))
			item->setText(0, toQString(text));
}

void NodeEditorWidget::on_transformTypeComboBox_currentIndexChanged(int)
{
	const std::string new_type = fromQString(type_widget->typeComboBox->currentText());
	// Only a variation of the world shown changes type, and only to a named type.
	if(!showsVariationOfWorld() || new_type.empty())
		return;
	WorldNodeFlam3Variation& variation = static_cast<WorldNodeFlam3Variation&>(*node);
	const std::string old_type = variation.variationName();
	// A name that is empty or equal to the type counts as automatic and follows the change. With
	// type "a" and name "a", switching to "b" renames the node to "b"; a node named "left" keeps
	// its name.
	const bool follow_name = variation.name.empty() || variation.name == old_type;

	// Cloned before the type name and the params are replaced, so the copy holds the values being
	// left and later edits do not reach it. There is one entry per type name, and the latest one
	// replaces any earlier.
	remembered_variations[old_type] = variation.clone();
	variation.variation_name = new WorldNodeString("variation_name", new_type);
	if(follow_name)
	{
		variation.name = new_type;
		setItemText(&variation, new_type);
	}

	// The new params come from the remembered variation of that type, else from the library's
	// definition, else there are none. Both sources are cloned, so that editing this variation
	// changes neither the remembered values nor the library's defaults.
	variation.params.clear();
	const auto remembered = remembered_variations.find(new_type);
	if(remembered != remembered_variations.end())
	{
		for(const WorldNodeRef& p : static_cast<const WorldNodeFlam3Variation&>(*remembered->second).params)
			variation.params.push_back(p->clone());
	}
	else if(const WorldNodeTransformDef* def = transform_library.nonNull() ? transform_library->find(new_type) : nullptr)
	{
		for(const WorldNodeRef& p : def->input_params->children)
			variation.params.push_back(p->clone());
	}

	// The form is rebuilt first because its old editors still belong to the params just dropped.
	// The rebuild signal precedes the preview, so that a directly connected listener can compile
	// the new type before the layout is compared.
	buildForm();
	emit rebuildNeededSignal();
	updatePreview();
}

void NodeEditorWidget::nodeNameEdited(const QString& text)
{
	const std::string name = fromQString(text);
	if(node.isNull() || node->name == name)
		return;
	// Node and tree follow each keystroke, and only the report waits. That is why buildForm can
	// report a pending rename after setNode has already switched to another node: the name is in
	// the old node by then.
	node->name = name;
	setItemText(node.getPointer(), name);
	rename_pending = true;
}

void NodeEditorWidget::nodeNameEditingFinished()
{
	// A rename is one finished edit, reported once so that it gets its own undo entry.
	if(!rename_pending)
		return;
	// Cleared before the emit: a listener that rebuilds the form would otherwise come back here
	// through buildForm and report the same rename twice.
	rename_pending = false;
	emit paramsUpdatedSignal(true);
}

void NodeEditorWidget::transformBrowseButtonPressed()
{
	// Created on the first press and reused later, so settings and thumbnail_cache must be set
	// before that press; later changes to them are not passed on.
	if(!transform_browser)
	{
		transform_browser = new TransformBrowserWindow(settings, thumbnail_cache);
		transform_browser->setTransformTypes();
		connect(transform_browser, SIGNAL(transformSelected(const std::string&)), this,
			SLOT(transformBrowserTransformSelected(const std::string&)));
	}
	transform_browser->show();
	transform_browser->raise();
}

void NodeEditorWidget::transformBrowserTransformSelected(const std::string& type_name)
{
	if(transform_browser)
		transform_browser->hide();
	// The browser may outlive the selection of a variation: any other node, or none, is left alone.
	if(!showsVariationOfWorld() || type_name.empty())
		return;
	// The choice goes through the combo box, whose index signal runs the type change handler, so
	// browser and combo box share one path. Picking the type already shown emits nothing.
	type_widget->typeComboBox->setCurrentText(toQString(type_name));
}

void NodeEditorWidget::hidePreview()
{
	type_widget->previewLabel->setPixmap(QPixmap());
	type_widget->previewLabel->hide();
}

void NodeEditorWidget::updatePreview()
{
	if(node.isNull() || node->getType() != WORLD_NODE_FLAM3_VARIATION_TYPE)
		return;
	if(!preview_image)
		preview_image.reset(new Bitmap());

	// Locate the variation: iterator (counting only iterators), stage and position; the camera's transform
	// counts as the iterator after the last.
	int num_iterators = 0, iterator_index = -1, stage = 0, index = 0;
	const WorldNodeFlam3Transform* holder = nullptr;
	if(world.nonNull() && world->iterators.nonNull())
		for(const WorldNodeRef& entry : world->iterators->children)
		{
			if(entry.isNull() || entry->getType() != WORLD_NODE_ITERATOR_TYPE)
				continue;
			const WorldNodeFlam3Transform* transform = static_cast<const WorldNodeIterator&>(*entry).transform.getPointer();
			// The count goes on after a hit, because the full number is needed for the camera's
			// index and for the size check. With two iterators, a variation in the second gets
			// iterator_index 1 and one in the camera's transform gets 2.
			if(iterator_index < 0 && findInTransform(transform, node.getPointer(), stage, index))
			{
				iterator_index = num_iterators;
				holder = transform;
			}
			++num_iterators;
		}
	const WorldNodeFlam3Transform* camera_transform =
		world.nonNull() && world->camera.nonNull() ? world->camera->viewing_transform.getPointer() : nullptr;
	if(iterator_index < 0 && findInTransform(camera_transform, node.getPointer(), stage, index))
	{
		iterator_index = num_iterators;
		holder = camera_transform;
	}

	// Only a variation of the world, and only when the compiled world has this world's layout: otherwise the
	// entry point at that position belongs to some other variation, or to none.
	if(iterator_index < 0 || !code_generator)
	{
		hidePreview();
		return;
	}
	const std::vector<CompiledIterator>& compiled = code_generator->compiledIterators();
	const size_t expected = size_t(num_iterators) + (camera_transform ? 1 : 0);
	// The total is compared first, which also keeps iterator_index within compiled: two iterators
	// and a camera transform must give 3 entries. The second test catches a variation added to or
	// removed from this stage since the last compile.
	if(compiled.size() != expected || compiledListSize(compiled[size_t(iterator_index)], stage) != listSize(*holder, stage))
	{
		hidePreview();
		return;
	}

	try
	{
		renderTransformPreview(*code_generator, iterator_index, stage, index, preview_state, *preview_image);
	}
	catch(const Lumerin::Exception& e)
	{
		// The render of the same code reports it; the editor only shows no preview.
		consolePrint("Transform preview: " + e.what());
		hidePreview();
		return;
	}
	// This QImage constructor wraps the bitmap's pixels without copying them. The bitmap must
	// therefore hold four bytes per pixel with no padding between rows, and must stay unchanged
	// while the image is in use.
	const QImage image(preview_image->getData(), int(preview_image->getWidth()), int(preview_image->getHeight()),
		QImage::Format_ARGB32);
	type_widget->previewLabel->setPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
	type_widget->previewLabel->show();
}

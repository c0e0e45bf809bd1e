// What the controller asks of the parameter list's views without knowing their classes: the
// views' folder makes them through the kit over the list's model, and the model reaches the
// controller's side through the host handed to them.
#pragma once

#include "app/parameter_list_model.h"

class QWidget;

namespace kelvo::app {

class ListViews {
public:
    virtual ~ListViews() = default;
    virtual ParameterList& model() = 0;
    // The overlay on the root view; the face places it, these views lay out what is inside.
    virtual QWidget* overlay() = 0;
    virtual void arrange(double width, double height) = 0;
    // The list's document, where the rows and the Macro table's views live.
    virtual QWidget* document() = 0;
    // A row view of the pool, none past it.
    virtual QWidget* rowView(int slot) = 0;
    virtual int poolSize() = 0;
    // The document's vertical scroll offset.
    virtual double scrollOffset() = 0;
    // The inline value field over a row: its field tag (3000 + slot, 0 when it serves none), and
    // ending it (a typing in progress is dropped, not committed).
    virtual int editorTag() = 0;
    virtual void listEditorDone() = 0;
    // Every live row view again: captions, marks and inks.
    virtual void refreshRows() = 0;
};

}  // namespace kelvo::app

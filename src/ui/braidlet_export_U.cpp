/*
 * Builds the dialogue that asks where to export braidlets and from what frequency. It writes
 * nothing itself: once it has been accepted, the caller reads the file name and the number from
 * the two public controls.
 */
#include "ui/braidlet_export_U.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "platform/vx_messages.h"

namespace vx {

TFormExport* FormExport = nullptr;

TFormExport::TFormExport(QWidget* parent) : QDialog(parent) {
  setObjectName("FormExport");
  setWindowTitle(tr("Export Braidlets"));
  resize(483, 121);
  auto* form = new QFormLayout(this);
  auto* row = new QHBoxLayout;
  ElFileNameEdit1 = new QLineEdit(this);
  auto* browse = new QToolButton(this);
  browse->setText("...");
  row->addWidget(ElFileNameEdit1, 1);
  row->addWidget(browse);
  form->addRow(tr("filename"), row);
  ElSpinEdit1 = new QSpinBox(this);
  // The lower limit of 1 means a caller never gets zero or a negative frequency.
  ElSpinEdit1->setRange(1, 1000000000);
  ElSpinEdit1->setValue(1);
  form->addRow(tr("minimum braidlet frequency"), ElSpinEdit1);
  auto* ok = new QPushButton(tr("OK"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    // A name of blanks alone counts as empty. Trimming serves only this test, so the box keeps its
    // text as typed.
    if (ElFileNameEdit1->text().trimmed().isEmpty()) {
      ProvideAFilenameOrCancel();
      return;
    }
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QToolButton::clicked, this, [this] {
    // Choosing an existing file raises no overwrite question here. Cancelling returns an empty
    // name, and the box then keeps what it had.
    const QString f = QFileDialog::getSaveFileName(this, windowTitle(), ElFileNameEdit1->text(),
                                                   tr("Text files (*.txt);;All files (*)"), nullptr,
                                                   QFileDialog::DontConfirmOverwrite);
    if (!f.isEmpty()) ElFileNameEdit1->setText(f);
  });
}

}  // namespace vx

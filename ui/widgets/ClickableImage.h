#pragma once

#include <QLabel>

// A picture that acts on a left click, as a designer's image control with an OnClick handler does.
class ClickableImage : public QLabel {
    Q_OBJECT

  public:
    explicit ClickableImage(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

#pragma once
// A QR code for a phone's camera: the text's UTF-8 bytes at error correction
// level M, one pixel per module, drawn scaled up without smoothing on a white
// card with rounded corners. When no code can be made, the "qrcode" symbol
// stands in its place. Main thread.

#include <QImage>
#include <QWidget>

#include <string>

namespace quavel {

class QRCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 168;   // the code's side
    static constexpr int kMargin = 8;   // the white card around it

    explicit QRCodeView(QWidget* parent = nullptr);

    // The code of `text`: black modules on white, one pixel each, with a
    // quiet zone of one module; a null image when the text cannot be encoded.
    static QImage image(const std::string& text);

    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    const QImage& code() const { return code_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string text_;
    QImage code_;
};

}  // namespace quavel

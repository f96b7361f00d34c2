#include "shell/QuickNotesPanel.h"

#include "app/CorvandleMacCoordinator.h"
#include "shell/X11WindowHints.h"
#include "ui/WindowResources.h"
#include "ui/notes/FloatingNotesHUDModel.h"

#include <QPainterPath>
#include <QRegion>

namespace corvandle::shell {

namespace {

const QUrl kView(QStringLiteral("qrc:/qt/qml/Corvandle/Views/notes/FloatingNotesHUDView.qml"));

} // namespace

QuickNotesPanel::QuickNotesPanel(QQmlEngine& engine, app::CorvandleMacCoordinator& coordinator,
                                 std::function<void()> fronted)
    : QQuickView(&engine, nullptr)
    , m_fronted(std::move(fronted))
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(qtTrId("Corvandle"));
    setResizeMode(QQuickView::SizeViewToRootObject);
    // Shown like a floating panel: in front, but the focus stays where it is
    // until the user clicks into the note field.
    setProperty("_q_showWithoutActivating", true);
    auto* model = new ui::FloatingNotesHUDModel(coordinator, this);
    setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    setSource(kView);
    ui::releaseResourcesWhileHidden(*this);
    connect(this, &QWindow::widthChanged, this, &QuickNotesPanel::cutCorners);
    connect(this, &QWindow::heightChanged, this, &QuickNotesPanel::cutCorners);
    // Another screen may have another scale.
    connect(this, &QWindow::screenChanged, this, &QuickNotesPanel::cutCorners);
    cutCorners();
}

QuickNotesPanel::~QuickNotesPanel() = default;

void QuickNotesPanel::moveTo(const QPoint& topLeft)
{
    setPosition(topLeft);
}

void QuickNotesPanel::orderFront()
{
    if (!isVisible()) {
        show();
        showOnAllDesktops(*this);
    }
    raise();
    if (m_fronted)
        m_fronted();
}

void QuickNotesPanel::orderOut()
{
    hide();
}

QRegion QuickNotesPanel::outline(const QSize& size, qreal devicePixelRatio)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size) * devicePixelRatio), kCornerRadius * devicePixelRatio,
                        kCornerRadius * devicePixelRatio);
    return QRegion(path.toFillPolygon().toPolygon());
}

void QuickNotesPanel::cutCorners()
{
    // Off X11 Qt's mask, in logical pixels, is all there is.
    if (!shapeInDevicePixels(*this, outline(size(), devicePixelRatio())))
        setMask(outline(size(), 1.0));
}

std::unique_ptr<NotesPanelWindow> QuickNotesPanelFactory::makePanel()
{
    if (!m_coordinator)
        return nullptr;
    // Through the factory, so a handler set after the panel was made still runs.
    return std::make_unique<QuickNotesPanel>(m_engine, *m_coordinator, [this] {
        if (m_fronted)
            m_fronted();
    });
}

} // namespace corvandle::shell

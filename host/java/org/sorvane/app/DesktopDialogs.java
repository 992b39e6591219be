package org.sorvane.app;

import java.awt.Window;
import javax.swing.JDialog;
import javax.swing.JOptionPane;
import javax.swing.SwingUtilities;

/** Real alert dialogs for a run with a display. Loaded only then, so headless runs need no AWT. */
final class DesktopDialogs {
    private DesktopDialogs() {}

    /** Whether dialogs can be shown: a headless-only Java runtime has no windowing toolkit. */
    static boolean available() {
        try {
            java.awt.Toolkit.getDefaultToolkit();
            return true;
        } catch (Throwable t) {
            System.err.println("[host] no desktop dialogs (" + t + "); alerts follow the scenario only");
            return false;
        }
    }

    static void show(String title, String message, String positive, String negative, int tag) {
        SwingUtilities.invokeLater(() -> {
            Object[] buttons = negative.isEmpty() ? new Object[] {positive} : new Object[] {positive, negative};
            JOptionPane pane = new JOptionPane(message, JOptionPane.PLAIN_MESSAGE, JOptionPane.DEFAULT_OPTION, null,
                    buttons, buttons[0]);
            JDialog dialog = pane.createDialog(null, title);
            dialog.setModal(false);
            dialog.addComponentListener(new java.awt.event.ComponentAdapter() {
                @Override
                public void componentHidden(java.awt.event.ComponentEvent e) {
                    // Closing the window counts as the negative button when there is one.
                    boolean done = positive.equals(pane.getValue()) || negative.isEmpty();
                    dialog.dispose();
                    AppActivity.answerAlert(tag, done);
                }
            });
            dialog.setVisible(true);
        });
    }

    static void closeAll() {
        try {
            SwingUtilities.invokeAndWait(() -> {
                for (Window w : Window.getWindows())
                    w.dispose();
            });
        } catch (Exception e) {
            Thread.currentThread().interrupt();
        }
    }
}

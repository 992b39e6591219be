package org.sorvane.run;

import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;

/**
 * One picture of many, in order: each screenshot scaled into a cell of a grid with its file
 * name under it. Usage: ContactSheet OUT.png IN.png...
 */
public final class ContactSheet {
    private static final int COLUMNS = 6;
    private static final int CELL_WIDTH = 240;
    private static final int CAPTION = 22;
    private static final int GAP = 8;

    private ContactSheet() {}

    public static void main(String[] args) throws IOException {
        if (args.length < 2) {
            System.err.println("usage: ContactSheet OUT.png IN.png...");
            System.exit(2);
        }
        List<BufferedImage> pictures = new ArrayList<>();
        List<String> names = new ArrayList<>();
        for (int i = 1; i < args.length; i++) {
            BufferedImage image = ImageIO.read(new File(args[i]));
            if (image == null) {
                System.err.println("contact sheet: skipped " + args[i] + " (not a picture)");
                continue;
            }
            pictures.add(image);
            names.add(new File(args[i]).getName().replaceFirst("\\.png$", ""));
        }
        if (pictures.isEmpty()) {
            System.err.println("contact sheet: no pictures");
            System.exit(1);
        }
        // Cells take the first picture's proportions; others are fitted inside.
        BufferedImage first = pictures.get(0);
        final int cellHeight = Math.max(1, CELL_WIDTH * first.getHeight() / Math.max(1, first.getWidth()));
        final int columns = Math.min(COLUMNS, pictures.size());
        final int rows = (pictures.size() + columns - 1) / columns;
        final int width = GAP + columns * (CELL_WIDTH + GAP);
        final int height = GAP + rows * (cellHeight + CAPTION + GAP);
        BufferedImage sheet = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = sheet.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
        g.setRenderingHint(RenderingHints.KEY_RENDERING, RenderingHints.VALUE_RENDER_QUALITY);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(new Color(40, 40, 40));
        g.fillRect(0, 0, width, height);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 14));
        for (int i = 0; i < pictures.size(); i++) {
            BufferedImage p = pictures.get(i);
            int x = GAP + (i % columns) * (CELL_WIDTH + GAP);
            int y = GAP + (i / columns) * (cellHeight + CAPTION + GAP);
            double scale = Math.min((double) CELL_WIDTH / p.getWidth(), (double) cellHeight / p.getHeight());
            int w = (int) Math.round(p.getWidth() * scale), h = (int) Math.round(p.getHeight() * scale);
            g.drawImage(p, x + (CELL_WIDTH - w) / 2, y + (cellHeight - h) / 2, w, h, null);
            g.setColor(new Color(230, 230, 230));
            String caption = names.get(i);
            for (int keep = caption.length() - 1; keep > 4 && g.getFontMetrics().stringWidth(caption) > CELL_WIDTH; keep--)
                caption = names.get(i).substring(0, keep) + "…";
            g.drawString(caption, x, y + cellHeight + CAPTION - 6);
        }
        g.dispose();
        File out = new File(args[0]);
        if (!ImageIO.write(sheet, "png", out)) {
            System.err.println("contact sheet: cannot write " + out);
            System.exit(1);
        }
    }
}

function draw_error_bars(ax, x, y, e, color, cap)
% Vertical bars from Y - E to Y + E at X, with caps CAP wide (0: none);
% entries with a non-finite E draw nothing.
for i = find(isfinite(e(:)') & isfinite(y(:)'))
    plot(ax, [x(i) x(i)], y(i) + [-e(i) e(i)], '-', 'color', color, 'linewidth', 1.5);
    if cap > 0
        plot(ax, x(i) + [-cap cap] / 2, y(i) + [e(i) e(i)], '-', 'color', color, 'linewidth', 1.5);
        plot(ax, x(i) + [-cap cap] / 2, y(i) - [e(i) e(i)], '-', 'color', color, 'linewidth', 1.5);
    end
end
end

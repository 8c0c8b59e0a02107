function colors = condition_colors(count)
% COUNT colours that stay apart for colour-blind readers and in print,
% one row each, repeating after eight.
palette = [0 114 178; 213 94 0; 0 158 115; 204 121 167; 230 159 0; ...
           86 180 233; 120 120 120; 0 0 0] / 255;
colors = palette(mod(0:count - 1, size(palette, 1)) + 1, :);
end

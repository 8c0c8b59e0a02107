function write_figure(handle, file, format, width, height, resolution, scale)
% Writes the figure HANDLE to FILE in FORMAT ('png', 'pdf' or 'svg', from
% FIGURE_FORMAT), WIDTH x HEIGHT inches; a PNG at RESOLUTION dots per
% inch, the others as vector graphics; text, lines and marks drawn SCALE
% times their given sizes in points. The folder is created if needed;
% the file is written under a temporary name beside it, then renamed, so
% it appears whole or not at all.
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
end
set(handle, 'paperunits', 'inches', 'papersize', [width height], ...
    'paperposition', [0 0 width height], 'paperpositionmode', 'manual');
[~, base] = fileparts(file);
partial = fullfile(folder, sprintf('.%s.partial-%d.%s', base, floor(1e6 * rand()), format));
switch format
    case 'png'
        % gnuplot's raster output draws text in proportion to the image's
        % width (a point is 1/330 of its pixels) and lines and markers in
        % pixels of 1/100 inch.
        dots = resolution / 100;
        scale_marks(handle, 4.58 / width * scale, 1.4 * dots * scale, 0.68 * dots * scale);
        print(handle, partial, '-dpngcairo', ...
              sprintf('-S%d,%d', round(width * resolution), round(height * resolution)));
    case 'pdf'
        % Its PDF draws text at 2/3, lines at half and markers at twice
        % their sizes in points.
        scale_marks(handle, 1.52 * scale, 2 * scale, 0.5 * scale);
        print(handle, partial, '-dpdfcairo');
    case 'svg'
        % Its SVG draws text and lines as asked, markers at 1.9 times.
        scale_marks(handle, scale, scale, 0.53 * scale);
        print(handle, partial, '-dsvg');
        tidy_svg(partial, width, height);
end
[ok, message] = movefile(partial, file, 'f');
if ~ok
    delete(partial);
    error('Could not write the figure to %s: %s', file, message);
end
end

function tidy_svg(file, width, height)
% gnuplot's SVG gives only a view box, and bold text a family named
% ":Bold": the size in inches is added, so that the drawing opens at the
% size asked for, and the text's family and weight are made plain.
text = fileread(file);
text = regexprep(text, '<svg\s', sprintf('<svg width="%gpt" height="%gpt" ', 72 * width, 72 * height), 'once');
text = strrep(text, 'font-family=":Bold"', 'font-family="Arial" font-weight="bold"');
text = strrep(text, 'font-family="Arial"', 'font-family="Arial, Helvetica, sans-serif"');
fid = fopen(file, 'w');
fwrite(fid, text);
fclose(fid);
end
